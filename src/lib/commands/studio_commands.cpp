// The FMOD Studio commands over the migrated copy: whether the right FMOD Studio is installed, and
// the check of the copied events inside it. Not engine jobs: they run beside one.

#include "fmod/apply/manifest.h"
#include "fmod/mod/cancellation.h"
#include "fmod/studio_check/check_run.h"
#include "fmod/studio_check/studio_lookup.h"
#include "fmod/studio_check/studio_report.h"
#include "lib/envelope.h"
#include "lib/fault_log.h"
#include "lib/layer_internal.h"
#include "support/message_catalogue.h"

namespace tolvaric {

namespace {

constexpr std::string_view NO_MIGRATED_COPY = messages::NO_MIGRATED_COPY;
constexpr std::string_view STUDIO_TASK_FAULT = "FMOD Studio task thread";

// Returns a copy taken under the lock, so callers can work for a long time without holding up an
// apply that wants to store a new one.
std::optional<MigratedCopy> migrated_copy(TolvaricState& state) {
  std::lock_guard guard(state.migratedCopyLock);
  return state.migratedCopy;
}

// Runs blocking work on the pool and replies with its text; a throw refuses the call.
void run_studio_task(CommandLayer& layer, std::string_view command,
                     std::function<std::string()> work, const ReplyChannel& reply) {
  // The command name is copied because a view might not outlive the caller. The reply is copied
  // too, which leaves the caller's channel usable if no thread can be started.
  auto task = [command = std::string(command), work = std::move(work), reply] {
    // Stays empty only when the work threw. A failure envelope is ordinary text and goes out as a
    // normal JSON reply.
    std::optional<std::string> text;
    try {
      text = work();
    } catch (...) {
      log_internal_fault(command, std::current_exception());
    }
    if (text) {
      reply(CommandReply::json(std::move(*text)));
    } else {
      reply(CommandReply::refusal(std::string(STUDIO_TASK_FAULT)));
    }
  };
  if (!layer.impl().blocking.spawn(std::move(task))) {
    log_internal_fault(command, "no thread could be started for the task");
    reply(CommandReply::refusal(std::string(STUDIO_TASK_FAULT)));
  }
}

void fmod_studio_info(const CommandCall& call, const ReplyChannel& reply) {
  std::optional<MigratedCopy> copy = migrated_copy(call.layer.state());
  // Answered directly, since without a copy there is no path to look up and no need for a thread.
  if (!copy) {
    reply(CommandReply::json(fmod::to_json(fmod::studio_info_without_copy()).dump()));
    return;
  }
  run_studio_task(
      call.layer, call.command,
      [path = copy->appliedProjectPath] {
        return fmod::to_json(fmod::studio_info_from_lookup(fmod::find_fmod_studio(path))).dump();
      },
      reply);
}

void fmod_studio_check(const CommandCall& call, const ReplyChannel& reply) {
  // Taken when the command runs, not when its thread starts, so an apply finishing in between does
  // not change which copy is checked.
  std::optional<MigratedCopy> copy = migrated_copy(call.layer.state());
  // The raw pointer holds because the layer's destructor shuts down, stopping the blocking pool,
  // before impl_ is released.
  CommandLayer::Impl* impl = &call.layer.impl();
  run_studio_task(
      call.layer, call.command,
      [copy, impl]() -> std::string {
        if (!copy) return failure_envelope(STUDIO_CHECK_FALLBACK, NO_MIGRATED_COPY);
        // shutdown raises this flag before it cancels, so a task that only gets going afterwards
        // ends here instead of starting FMOD Studio.
        if (impl->shuttingDown)
          return failure_envelope(STUDIO_CHECK_FALLBACK, fmod::CANCELLED_ERROR);
        auto guids = fmod::read_manifest_event_guids(copy->manifestPath);
        if (!guids) return failure_envelope(STUDIO_CHECK_FALLBACK, guids.error());
        auto check = fmod::run_studio_check(copy->appliedProjectPath, *guids);
        return success_envelope<fmod::StudioCheck>(
            "check", check, STUDIO_CHECK_FALLBACK,
            [](const fmod::StudioCheck& value) { return fmod::to_json(value).dump(); });
      },
      reply);
}

}  // namespace

void register_studio_commands(CommandLayer& layer) {
  layer.register_command({"fmod_studio_info", CommandRuns::Task, &fmod_studio_info});
  layer.register_command({"fmod_studio_check", CommandRuns::Task, &fmod_studio_check});
}

}  // namespace tolvaric
