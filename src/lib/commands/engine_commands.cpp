// The busy test, the cancel request and the four engine commands.

#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/apply_result.h"
#include "fmod/compare/project_comparison.h"
#include "fmod/mod/folder_identity.h"
#include "fmod/plan/build_plan.h"
#include "fmod/plan_records/plan_records.h"
#include "fmod/studio_check/check_run.h"
#include "lib/envelope.h"
#include "lib/jobs.h"
#include "lib/layer_internal.h"
#include "support/message_catalogue.h"
#include "support/unicode.h"

#include <unordered_set>

namespace tolvaric {

namespace {

constexpr std::string_view COMPARE_MISSING = messages::COMPARE_NEEDS_BOTH;
constexpr std::string_view PLAN_MISSING = messages::PLAN_NEEDS_BOTH;

std::string bool_json(bool value) {
  return value ? "true" : "false";
}

std::string trimmed(std::string_view text) {
  return std::string(trim_white_space(text));
}

// jobRunning covers the engine jobs alone. A Studio check runs beside them, so it has to be asked
// for separately.
void fmod_busy(const CommandCall& call, const ReplyChannel& reply) {
  bool busy = call.layer.state().jobRunning || fmod::studio_check_running();
  reply(CommandReply::json(bool_json(busy)));
}

// The engine job comes first. When none runs, or its cancel request is not accepted, the request
// goes on to the Studio check, so an accepted job cancel leaves a check running beside it
// untouched. The page gets true for an accepted job cancel, otherwise whatever cancel_studio_check
// returned.
void fmod_cancel(const CommandCall& call, const ReplyChannel& reply) {
  TolvaricState& state = call.layer.state();
  if (state.jobRunning && fmod::request_job_cancel(state.cancellation)) {
    reply(CommandReply::json("true"));
    return;
  }
  reply(CommandReply::json(bool_json(fmod::cancel_studio_check())));
}

// The label is more than a caption: it is the key under which the inventory is stored, and it
// decides whether dates are collected. Analysing again under the same label replaces the earlier
// inventory.
void fmod_analyze_project(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(path_arg, args.required_string("projectPath"), reply);
  TOLVARIC_READ_ARG(label_arg, args.optional_string("label"), reply);
  std::string path = trimmed(*path_arg);
  std::string label = label_arg->has_value() ? trimmed(**label_arg) : std::string();
  // An absent label, an empty one and one of blanks all end up here, so such calls share the
  // single key "fmod_project".
  if (label.empty()) label = "fmod_project";
  JobContext context = make_job_context(call.layer, label, path, call.request);
  EngineJob job{
      call.command, [context, path, label](TolvaricState& state) {
        // The label has been trimmed by now, so " donor " collects dates, while "Donor" does not
        // because the comparison is exact.
        auto inventory = fmod::read_project_inventory(path, label, job_progress_callback(context),
                                                      {.collectDates = label == "donor"},
                                                      state.cancellation.cancel);
        if (!inventory) return failure_envelope(ANALYZE_FALLBACK, inventory.error());
        // The map and the reply share this one object, so the inventory is not copied. Being const
        // and counted, it also stays valid for whoever holds it after a later analysis replaces
        // the map entry.
        auto shared = std::make_shared<const fmod::ProjectInventory>(std::move(*inventory));
        {
          // Taken after the long read, so other users of the map are held up just for the
          // assignment. A failed read has returned above and leaves the earlier entry in place.
          std::lock_guard guard(state.inventoriesLock);
          state.inventories[label] = shared;
        }
        // success_envelope takes an expected, so the pointer is wrapped in one that always holds a
        // value here; failures have already left.
        std::expected<std::shared_ptr<const fmod::ProjectInventory>, std::string> done = shared;
        return success_envelope<std::shared_ptr<const fmod::ProjectInventory>>(
            "inventory", done, ANALYZE_FALLBACK,
            [](const auto& stored) { return fmod::inventory_payload_json(*stored); });
      }};
  run_engine_job(call.layer, std::move(job), reply, ANALYZE_FALLBACK);
}

// An absent list stays nullopt and an empty list becomes an empty set, so compare_projects can
// tell the two apart. Duplicates fall together: a, a, b gives a set of two.
fmod::EventPathSet path_set(const std::optional<std::vector<std::string>>& list) {
  if (!list) return std::nullopt;
  return std::unordered_set<std::string>(list->begin(), list->end());
}

void fmod_compare_projects(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(target_path, args.optional_string("targetProjectPath"), reply);
  TOLVARIC_READ_ARG(donor_path, args.optional_string("donorProjectPath"), reply);
  TOLVARIC_READ_ARG(target_events, args.optional_string_list("targetEventPaths"), reply);
  TOLVARIC_READ_ARG(donor_events, args.optional_string_list("donorEventPaths"), reply);
  // The arguments are captured by value, so the job depends neither on the call nor on the
  // argument reader, which keeps a reference to the call's JSON.
  EngineJob job{
      call.command,
      [target_path = *target_path, donor_path = *donor_path, target_events = *target_events,
       donor_events = *donor_events](TolvaricState& state) {
        auto pair = load_project_pair(state, target_path, donor_path, COMPARE_MISSING);
        if (!pair) return failure_envelope(COMPARE_FALLBACK, pair.error());
        std::expected<fmod::ProjectComparison, std::string> comparison = fmod::compare_projects(
            *pair->first, *pair->second, path_set(target_events), path_set(donor_events));
        return success_envelope<fmod::ProjectComparison>(
            "comparison", comparison, COMPARE_FALLBACK,
            [](const fmod::ProjectComparison& value) { return fmod::to_json(value).dump(); });
      }};
  run_engine_job(call.layer, std::move(job), reply, COMPARE_FALLBACK);
}

void fmod_create_plan(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(target_path, args.optional_string("targetProjectPath"), reply);
  TOLVARIC_READ_ARG(donor_path, args.optional_string("donorProjectPath"), reply);
  TOLVARIC_READ_ARG(selection, args.optional_event_selection("eventSelection"), reply);
  TOLVARIC_READ_ARG(scope, args.optional_string("scope"), reply);
  // The body needs the layer again to make its progress context, but must not hold on to the call
  // itself; the layer is captured as a pointer and the request as a copy.
  CommandLayer* layer = &call.layer;
  EngineJob job{
      call.command,
      [layer, target_path = *target_path, donor_path = *donor_path, selection = *selection,
       scope = *scope, request = call.request](TolvaricState& state) {
        auto pair = load_project_pair(state, target_path, donor_path, PLAN_MISSING);
        if (!pair) return failure_envelope(PLAN_FALLBACK, pair.error());
        // Made inside the job, unlike in the analyze and apply commands, because the progress path
        // comes from the target inventory, which is known only once the pair is loaded.
        JobContext context = make_job_context(*layer, "plan", pair->first->projectPath, request);
        auto plan =
            fmod::build_migration_plan(*pair->first, *pair->second, selection, scope,
                                       job_progress_callback(context), state.cancellation.cancel);
        if (!plan) return failure_envelope(PLAN_FALLBACK, plan.error());
        auto shared = std::make_shared<const fmod::MigrationPlan>(std::move(*plan));
        // The entry keeps both inventories beside the plan, so an apply is handed the very records
        // the plan was built from, even if the inventories map has since been refilled or emptied.
        auto entry = std::make_shared<const fmod::PlanCacheEntry>(
            fmod::PlanCacheEntry{selection, pair->first, pair->second, shared});
        {
          std::lock_guard guard(state.lastPlanLock);
          // There is one slot: a new plan pushes out the one before it, whose id then no longer
          // matches in an apply. A plan that failed has returned above and leaves the slot as it
          // was.
          state.lastPlan = entry;
        }
        std::expected<std::shared_ptr<const fmod::MigrationPlan>, std::string> done = shared;
        return success_envelope<std::shared_ptr<const fmod::MigrationPlan>>(
            "plan", done, PLAN_FALLBACK,
            [](const auto& stored) { return fmod::plan_reply_text(*stored, InvalidUtf8::Throw); });
      }};
  run_engine_job(call.layer, std::move(job), reply, PLAN_FALLBACK);
}

// The request the apply receives; the plan id stays with the command.
fmod::ApplyRequest apply_request(const ApplyPayload& payload) {
  // Absent texts become empty and the three paths are trimmed, so a path of blanks counts as not
  // given. The scope and the mode text are passed on untrimmed, and the selection stays optional.
  fmod::ApplyRequest request;
  request.applyMode = fmod::parse_apply_mode(payload.applyMode.value_or(""));
  request.donorProjectPath = trimmed(payload.donorProjectPath.value_or(""));
  request.outputRootPath = trimmed(payload.outputRootPath.value_or(""));
  request.targetProjectPath = trimmed(payload.targetProjectPath.value_or(""));
  request.scope = payload.scope.value_or("");
  request.eventSelection = payload.eventSelection;
  return request;
}

// A direct apply rewrote the project in place: an inventory read before it describes files that
// no longer exist as read, and a plan built from it would mix old records with new files. The
// page must analyse that project again.
void forget_changed_project(TolvaricState& state, const std::string& applied_path,
                            const std::string& requested_path) {
  std::lock_guard guard(state.inventoriesLock);
  // By the folder, not the text: the inventory may have been read under another name of it (a
  // link, or another letter case where the file system folds case).
  std::erase_if(state.inventories, [&](const auto& entry) {
    const std::string& read = entry.second->projectPath;
    // The text comparisons come first because they need no disk access; the folder tests run only
    // when neither text matches. Both names are tried, since the path the apply reports may be
    // written differently from the one the page sent.
    return read == applied_path || read == requested_path ||
           fmod::same_folder_on_disk(read, applied_path) ||
           fmod::same_folder_on_disk(read, requested_path);
  });
}

void fmod_apply_migration(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(payload, args.required_apply_payload("payload"), reply);
  fmod::ApplyRequest request = apply_request(*payload);
  // Must be worked out before the request is moved into the job. An output root of "  " has been
  // trimmed to empty by now, so progress is then reported under the target path.
  std::string progress_path =
      request.outputRootPath.empty() ? request.targetProjectPath : request.outputRootPath;
  JobContext context = make_job_context(call.layer, "apply", progress_path, call.request);
  EngineJob job{
      call.command,
      [context, request = std::move(request), plan_id = payload->planId](TolvaricState& state) {
        std::shared_ptr<const fmod::PlanCacheEntry> cached;
        {
          std::lock_guard guard(state.lastPlanLock);
          // A cached plan is used only when the page names it. With plan "p2" in the slot, a
          // payload asking for "p1", or one without an id, leaves cached null. The copied pointer
          // keeps the entry alive once the lock is released.
          if (state.lastPlan && plan_id && *plan_id == state.lastPlan->plan->id)
            cached = state.lastPlan;
        }
        auto result = fmod::apply_migration(request, cached, job_progress_callback(context),
                                            state.cancellation);
        // The entry holds a plan and two inventories, and nothing below reads it, so this job
        // gives up its share before the reply is built.
        cached.reset();
        // Leaving here keeps both the remembered copy and the stored inventories as they were
        // before the apply.
        if (!result) return failure_envelope(APPLY_FALLBACK, result.error());
        {
          std::lock_guard guard(state.migratedCopyLock);
          // The FMOD Studio commands work on whatever is stored here. An apply in another mode
          // makes no copy, so the slot is emptied and they do not go on to report on an earlier
          // one.
          if (result->applyMode == fmod::ApplyMode::Copy) {
            state.migratedCopy = MigratedCopy{result->appliedProjectPath, result->manifestPath};
          } else {
            state.migratedCopy.reset();
          }
        }
        if (result->applyMode != fmod::ApplyMode::Copy)
          forget_changed_project(state, result->appliedProjectPath, request.targetProjectPath);
        return success_envelope<fmod::ApplyResult>(
            "result", result, APPLY_FALLBACK,
            [](const fmod::ApplyResult& value) { return fmod::apply_result_json(value).dump(); });
      }};
  run_engine_job(call.layer, std::move(job), reply, APPLY_FALLBACK);
}

}  // namespace

void register_engine_commands(CommandLayer& layer) {
  // Inline, so that asking and cancelling are answered at once even when the executor's threads
  // are all taken; as tasks they could wait behind the very job they are about.
  layer.register_command({"fmod_busy", CommandRuns::Inline, &fmod_busy});
  layer.register_command({"fmod_cancel", CommandRuns::Inline, &fmod_cancel});
  layer.register_command({"fmod_analyze_project", CommandRuns::Task, &fmod_analyze_project});
  layer.register_command({"fmod_compare_projects", CommandRuns::Task, &fmod_compare_projects});
  layer.register_command({"fmod_create_plan", CommandRuns::Task, &fmod_create_plan});
  layer.register_command({"fmod_apply_migration", CommandRuns::Task, &fmod_apply_migration});
}

}  // namespace tolvaric
