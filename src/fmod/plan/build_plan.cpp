#include "fmod/plan/build_plan.h"

#include "fmod/compare/event_comparison.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/audio_table_stage.h"
#include "fmod/plan/candidate_events.h"
#include "fmod/plan/donor_object_scan.h"
#include "fmod/plan/event_files.h"
#include "fmod/plan/identical_destination.h"
#include "fmod/plan/master_asset_folder.h"
#include "fmod/plan/plan_order.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan/plan_progress.h"
#include "fmod/plan/plan_registry.h"
#include "fmod/plan/plan_time.h"
#include "fmod/plan/reference_check.h"
#include "fmod/plan/user_object_operations.h"
#include "fmod/plan/user_object_pass.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/user_objects/left_behind_entry.h"
#include "fmod/user_objects/user_object_passes.h"
#include "support/message_catalogue.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <unordered_set>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view REASON_CHANGED_AUDIO = messages::CHANGED_AUDIO_REASON;
constexpr std::string_view REASON_REPLACING_OBJECT = messages::REPLACING_OBJECT_REASON;
constexpr std::string_view REASON_TRANSPLANT_UNSAFE = messages::TRANSPLANT_UNSAFE_REASON;
constexpr std::string_view REASON_DIRECT_INCOMPLETE = messages::DIRECT_INCOMPLETE_REASON;

using Failure = std::unexpected<std::string>;

constexpr std::size_t EVENT_PROBE_BATCH = 1024;

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    out += texts[i];
  }
  return out;
}

class PlanBuilder {
 public:
  PlanBuilder(const ProjectInventory& target, const ProjectInventory& donor,
              const std::optional<EventSelection>& selection,
              const std::optional<std::string>& scope, const ProgressCallback& progress,
              const CancelFlag& cancel)
      : target_(target),
        donor_(donor),
        selection_(normalize_event_selection(selection)),
        scope_(plan_scope(scope, donor)),
        progress_(progress),
        cancel_(cancel),
        target_root_(path_from_text(target.projectPath)),
        donor_root_(path_from_text(donor.projectPath)),
        master_asset_folder_move_(master_asset_folder_move(target_root_, donor_root_)) {
    context_.targetRoot = target_root_;
    // Shared, so that each folder is learnt once for the whole plan. The files themselves are
    // looked up again by each stage that asks: at game scale the few thousand look-ups that
    // remembering them saved cost less than keeping every answer behind one lock for the pool.
    context_.donorPaths = std::make_shared<const ProjectPathResolver>(donor_root_);
    context_.targetPaths = std::make_shared<const ProjectPathResolver>(target_root_);
  }

  [[nodiscard]] std::expected<MigrationPlan, std::string> build() {
    choose_events();
    lap("selection");
    if (auto r = reference_stage(); !r) return Failure(r.error());
    lap("references");
    if (auto r = scan_donor_objects(); !r) return Failure(r.error());
    lap("object-scan");
    if (auto r = search_ids(); !r) return Failure(r.error());
    lap("id-search");
    if (auto r = user_object_passes(); !r) return Failure(r.error());
    lap("closures");
    if (auto r = audio_table_key_stage(); !r) return Failure(r.error());
    lap("audio-table-keys");
    if (scope_.includeEvents) {
      if (auto r = transplanted_event_operations(); !r) return Failure(r.error());
    }
    if (index_) {
      if (auto r = created_event_operations(); !r) return Failure(r.error());
    }
    created_events_missing();
    lap("event-operations");
    if (scope_.onlyChanges) {
      if (auto r = changed_audio_files(); !r) return Failure(r.error());
    }
    lap("changed-audio");
    if (index_) {
      if (auto r = user_object_pass(); !r) return Failure(r.error());
    }
    lap("user-object-pass");
    if (scope_.onlyChanges && donor_.userChanges) {
      if (auto r = changed_table_files(); !r) return Failure(r.error());
    }
    lap("changed-table-files");
    // What the probes remembered is of no use past them; the rest of the plan looks at the disk
    // on its own.
    context_.donorPaths.reset();
    context_.targetPaths.reset();
    auto plan = finish();
    lap("finish");
    return plan;
  }

  void time_stages(PlanStageTimes* times) {
    times_ = times;
    last_lap_ = std::chrono::steady_clock::now();
  }

 private:
  // Closes the running stage when stage times were asked for.
  void lap(std::string_view stage) {
    if (!times_) return;
    const auto now = std::chrono::steady_clock::now();
    times_->stages.emplace_back(std::string(stage),
                                std::chrono::duration<double>(now - last_lap_).count());
    last_lap_ = now;
  }

  void choose_events() {
    const EventPathSet bank_selected = collect_bank_selected_events(target_, selection_);
    // Each candidate's two records are looked up once, and the lists below are taken from them:
    // at ten times the game's scale, a lookup in each project's map per list took longer than
    // choosing the candidates.
    std::vector<CandidateEvent> chosen =
        collect_candidate_records(target_, donor_, selection_, bank_selected, scope_.onlyChanges);
    if (leave_out_contains(selection_, "edited_events")) chosen.clear();
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const auto& a, const auto& b) { return *a.path < *b.path; });
    candidates_.reserve(chosen.size());
    for (const CandidateEvent& candidate : chosen) {
      candidates_.push_back(*candidate.path);
      if (is_audio_table_candidate(*candidate.target)) {
        audio_table_candidates_.push_back(*candidate.path);
      }
      if (scope_.includeEvents && is_transplant_candidate(*candidate.donor)) {
        transplant_events_.push_back(*candidate.path);
      }
    }
    usable_target_table_ = first_usable_audio_table(target_) != nullptr;
  }

  [[nodiscard]] std::expected<void, std::string> reference_stage() {
    auto stage = run_reference_stage(transplant_events_, target_, donor_, progress_, cancel_,
                                     context_.donorPaths.get());
    if (!stage) return Failure(stage.error());
    references_ = std::move(*stage);
    drop_malformed_events();
    if (donor_.baseline && scope_.includeEvents &&
        !leave_out_contains(selection_, "created_events")) {
      created_events_ = collect_created_events(donor_, target_, selection_);
      std::stable_sort(created_events_.begin(), created_events_.end());
    }
    return {};
  }

  // A donor event file that is not well-formed XML is never transplanted: the event, its audio
  // and the objects it would bring all stay out, and the plan says why.
  void drop_malformed_events() {
    if (references_.malformedEvents.empty()) return;
    const std::unordered_set<std::string_view> malformed(references_.malformedEvents.begin(),
                                                         references_.malformedEvents.end());
    for (const std::string& path : references_.malformedEvents) {
      context_.skipped.push_back(SkippedItem{SkipCode::EventTransplantUnsafe, path, std::nullopt,
                                             std::string(REASON_TRANSPLANT_UNSAFE), std::nullopt});
    }
    std::erase_if(transplant_events_,
                  [&](const std::string& path) { return malformed.contains(path); });
  }

  [[nodiscard]] std::expected<void, std::string> search_ids() {
    std::set<std::string> needed;
    for (const auto& [path, references] : references_.missingReferencesByEvent) {
      for (const ObjectReference& reference : references)
        needed.insert(reference.id);
    }
    if (index_) insert_indexed_reference_ids(*index_, needed);
    for (const std::string& path : created_events_) {
      auto file = resolve_project_path(donor_root_, donor_.events.at(path).file);
      if (!file) return Failure(file.error());
      auto text = read_text_lossy(*file);
      if (!text) continue;
      for (const ObjectReference& reference : collect_external_references(*text, false)) {
        needed.insert(reference.id);
      }
    }
    auto search = search_ids_in_event_files(needed, donor_root_, target_root_, cancel_);
    if (!search) return Failure(search.error());
    id_search_ = std::move(*search);

    auto& missing = references_.missingReferencesByEvent;
    std::vector<std::string> emptied;
    for (auto it = missing.begin(); it != missing.end(); ++it) {
      retain_unresolved_references(it.value(), id_search_.inEventFileIds);
      if (it->second.empty()) emptied.push_back(it->first);
    }
    for (const std::string& path : emptied)
      missing.erase(path);
    if (index_) store_id_search_results(*index_, id_search_);
    return {};
  }

  // The donor's object files are read only when something may need them, and only with a date
  // baseline: without one nothing tells the user's objects from the base version's.
  [[nodiscard]] std::expected<void, std::string> scan_donor_objects() {
    if (!donor_.baseline ||
        !donor_object_scan_needed(references_, created_events_, donor_, scope_.includeEvents)) {
      return {};
    }
    auto index = scan_donor_user_objects(donor_root_, *donor_.baseline, cancel_);
    if (!index) return Failure(index.error());
    index_ = std::move(*index);
    return {};
  }

  // Automators, closures, created events, donor routing and the descriptions of what stays
  // missing; without an index only the descriptions, by relationship.
  [[nodiscard]] std::expected<void, std::string> user_object_passes() {
    ObjectIdSet* present = nullptr;
    if (index_) {
      auto ids = present_ids();
      if (!ids) return Failure(ids.error());
      present = *ids;
    }
    const UserObjectPassInput input{&target_, &donor_, target_root_, &created_events_, &cancel_};
    UserObjectIndex* index = index_ ? &*index_ : nullptr;
    auto passes = run_user_object_passes(index, references_.missingReferencesByEvent,
                                         references_.outputBusByEvent, present, input);
    if (!passes) return Failure(passes.error());
    passes_ = std::move(*passes);
    for (const EventObjectPositions& created : passes_.createdEventObjects)
      brought_created_events_.push_back(created.eventPath);
    left_behind_.insert(left_behind_.end(), passes_.leftBehind.begin(), passes_.leftBehind.end());
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> add_user_object_operations(
      const std::vector<std::size_t>& positions, std::string_view event_path,
      std::string_view reason) {
    auto requests =
        plan_user_object_operations(index_->files, positions, donor_root_, event_path, reason);
    if (!requests) return Failure(requests.error());
    for (const OperationRequest& request : *requests) {
      if (auto r = add(request); !r) return r;
    }
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> audio_table_key_stage() {
    const std::vector<std::string> events =
        key_stage_events(scope_, candidates_, audio_table_candidates_, usable_target_table_, donor_,
                         passes_.missingDescriptionsByEvent, brought_created_events_);
    const AudioTableKeyStageInput input{&target_, &donor_, &scope_, &events, &cancel_};
    return plan_audio_table_keys(input, context_, audio_counters_);
  }

  [[nodiscard]] std::expected<void, std::string> add(const OperationRequest& request) {
    auto added = add_plan_operation(context_, request);
    if (!added) return Failure(added.error());
    return {};
  }

  // The lookups of a stage that probes many files one after another.
  struct StagePaths {
    const ProjectPathResolver& donor;
    const ProjectPathResolver& target;
  };

  // Probes a donor file and, when it is there, adds the operation; through the stage's resolvers
  // when it has them.
  [[nodiscard]] std::expected<void, std::string> add_if_present(
      const std::string& relative, SourceKind source_kind, std::string_view event_path,
      OperationKind operation_kind, std::string_view reason, const StagePaths* paths = nullptr) {
    const StagePaths plan_paths{*context_.donorPaths, *context_.targetPaths};
    if (paths == nullptr) paths = &plan_paths;
    auto source = source_file_candidate(paths->donor, relative, source_kind);
    if (!source) return Failure(source.error());
    if (!*source) return {};
    const OperationRequest request = new_operation_request(
        normalize_relative_path(relative), event_path, operation_kind, reason, **source);
    auto added = add_plan_operation(context_, request, paths->target);
    if (!added) return Failure(added.error());
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> transplanted_event_operations() {
    // The events' files are probed on the pool a batch at a time (which bounds what is held) and
    // added in list order; the next batch is probed while this one's operations are added.
    using ProbedBatch = std::vector<std::expected<std::vector<ProbedEventFile>, std::string>>;
    // What the probes read beside the builder's own members. The batch probed ahead holds it
    // too, so it lives as long as that batch runs, whatever this function's locals do.
    struct ProbeInputs {
      ProbeInputs(std::shared_ptr<const ProjectPathResolver> donor,
                  std::shared_ptr<const ProjectPathResolver> target, bool changes_only)
          : donor_paths(std::move(donor)),
            target_paths(std::move(target)),
            only_changes(changes_only) {}
      // The plan's pair, so that the folders and files each learns are looked up once.
      std::shared_ptr<const ProjectPathResolver> donor_paths;
      std::shared_ptr<const ProjectPathResolver> target_paths;
      // With the user's changes only, the target's AudioFile records that the user never changed
      // stay as the new project has them.
      std::unordered_set<std::string> user_audio_ids;
      bool only_changes = false;
    };
    auto inputs = std::make_shared<ProbeInputs>(context_.donorPaths, context_.targetPaths,
                                                scope_.onlyChanges);
    if (scope_.onlyChanges && donor_.userChanges) {
      for (const ChangedAudioFile& file : donor_.userChanges->audioFiles)
        inputs->user_audio_ids.insert(file.id);
    }
    const auto probe_batch = [this, inputs](std::size_t from) {
      std::vector<std::string> batch;
      for (std::size_t i = from; i < std::min(from + EVENT_PROBE_BATCH, transplant_events_.size());
           ++i) {
        if (!passes_.missingDescriptionsByEvent.contains(transplant_events_[i])) {
          batch.push_back(transplant_events_[i]);
        }
      }
      return probe_transplanted_events(batch, target_, donor_, *inputs->donor_paths,
                                       *inputs->target_paths, cancel_,
                                       inputs->only_changes ? &inputs->user_audio_ids : nullptr);
    };
    // Room in the registry for every file the events can ask for, made once instead of each time
    // it doubles.
    std::size_t most_files = 0;
    for (const std::string& path : transplant_events_) {
      const EventRecord& donor_event = donor_.events.at(path);
      most_files +=
          1 + 2 * donor_event.directAudioAssets.size() + donor_event.directAudioRefs.size();
    }
    context_.operations.reserve(context_.operations.size() + most_files);
    ProbedBatch probed;
    std::size_t next = 0;
    // The batch in flight reads the builder's members and its inputs: an early return drops it or
    // waits for it (see SideTask), and the builder outlives this call.
    SideTask<ProbedBatch> ahead;
    for (std::size_t at = 0; at < transplant_events_.size(); ++at) {
      if (at % EVENT_PROBE_BATCH == 0) {
        probed = at == 0 ? probe_batch(0) : ahead.get();
        next = 0;
        if (at + EVENT_PROBE_BATCH < transplant_events_.size()) {
          ahead = run_beside(
              [probe_batch, from = at + EVENT_PROBE_BATCH] { return probe_batch(from); });
        }
      }
      const std::string& path = transplant_events_[at];
      if (auto cancelled = check_cancelled(cancel_); !cancelled) return cancelled;
      const EventRecord& target_event = target_.events.at(path);
      const EventRecord& donor_event = donor_.events.at(path);
      if (auto missing = passes_.missingDescriptionsByEvent.find(path);
          missing != passes_.missingDescriptionsByEvent.end()) {
        context_.skipped.push_back(
            SkippedItem{SkipCode::EventReferencesMissing, path, std::nullopt,
                        messages::REFERENCES_MISSING_PREFIX + join(missing->second, ", ") + ").",
                        std::nullopt});
        left_behind_.push_back(
            left_behind_event_entry(donor_event, LeftBehindReason::NeedsMissing, missing->second));
        continue;
      }
      const DirectHealth donor_health = direct_audio_health(donor_event);
      const DirectHealth target_health = direct_audio_health(target_event);
      if (donor_health.total != 0 && donor_health.quality != DirectAudioQuality::Complete &&
          donor_health.total - donor_health.complete >
              target_health.total - target_health.complete) {
        context_.skipped.push_back(SkippedItem{SkipCode::DonorDirectIncomplete, path, std::nullopt,
                                               std::string(REASON_DIRECT_INCOMPLETE),
                                               std::nullopt});
        skipped_donor_direct_incomplete_ += 1;
      }
      auto& files = probed[next++];
      if (!files) return Failure(files.error());
      for (std::size_t i = 0; i < files->size(); ++i) {
        ProbedEventFile& file = (*files)[i];
        if (!file.operation) return Failure(file.operation.error());
        if (file.made) {
          auto added =
              add_plan_operation(context_, std::move(file.destination.key), std::move(*file.made));
          if (!added) return Failure(added.error());
        } else if (*file.operation) {
          auto added = add_plan_operation(context_, std::move(**file.operation),
                                          std::move(file.destination));
          if (!added) return Failure(added.error());
        }
        // The event file comes first; what the event's objects need follows it, before its audio.
        if (i == 0) {
          if (auto r = event_object_operations(path, donor_event); !r) return r;
        }
      }
      if (files->empty()) {
        if (auto r = event_object_operations(path, donor_event); !r) return r;
      }
    }
    return {};
  }

  // The automation cut from a transplanted event, and the user's objects it brings.
  [[nodiscard]] std::expected<void, std::string> event_object_operations(
      const std::string& path, const EventRecord& donor_event) {
    if (auto left_out = passes_.automationLeftOutByEvent.find(path);
        left_out != passes_.automationLeftOutByEvent.end()) {
      context_.skipped.push_back(
          SkippedItem{SkipCode::AutomationLeftOut, path, std::nullopt,
                      messages::AUTOMATION_LEFT_OUT_PREFIX + join(left_out->second, ", ") + ").",
                      std::nullopt});
      left_behind_.push_back(left_behind_event_entry(
          donor_event, LeftBehindReason::WithoutAutomation, left_out->second));
      automation_left_out_ += 1;
    }
    if (!index_) return {};
    if (auto objects = passes_.userObjectsByEvent.find(path);
        objects != passes_.userObjectsByEvent.end()) {
      return add_user_object_operations(objects->second, path, TRANSPLANTED_EVENT_OBJECT_REASON);
    }
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> created_event_operations() {
    for (const EventObjectPositions& created : passes_.createdEventObjects) {
      if (auto cancelled = check_cancelled(cancel_); !cancelled) return cancelled;
      if (auto r = add_user_object_operations(created.positions, created.eventPath,
                                              CREATED_EVENT_OBJECT_REASON);
          !r) {
        return r;
      }
    }
    return {};
  }

  void created_events_missing() {
    for (const EventMissingNames& created : passes_.createdEventsMissing) {
      context_.skipped.push_back(SkippedItem{
          SkipCode::EventReferencesMissing, created.eventPath, std::nullopt,
          messages::CREATED_REFERENCES_MISSING_PREFIX + join(created.names, ", ") + ").",
          std::nullopt});
      left_behind_.push_back(left_behind_event_entry(
          donor_.events.at(created.eventPath), LeftBehindReason::NeedsMissing, created.names));
    }
  }

  // The user's changed object files that no migrated event brought: taken with what they need,
  // put in place of the new project's version on request, or reported.
  [[nodiscard]] std::expected<void, std::string> user_object_pass() {
    std::span<const ChangedObject> changed;
    if (scope_.includeEvents && donor_.userChanges) changed = donor_.userChanges->objects;
    auto ids = present_ids();
    if (!ids) return Failure(ids.error());
    auto pass =
        plan_user_objects(changed, donor_root_, target_root_, *index_, **ids, selection_, cancel_);
    if (!pass) return Failure(pass.error());
    if (auto r = add_user_object_operations(pass->kept, "", UNUSED_USER_OBJECT_REASON); !r) {
      return r;
    }
    for (const std::string& path : pass->replacePaths) {
      if (auto r = add_if_present(path, SourceKind::DonorReplacingObject, "",
                                  OperationKind::UserObject, REASON_REPLACING_OBJECT);
          !r) {
        return r;
      }
    }
    left_behind_.insert(left_behind_.end(), pass->leftBehind.begin(), pass->leftBehind.end());
    return {};
  }

  [[nodiscard]] std::expected<void, std::string> changed_audio_files() {
    if (!donor_.userChanges || leave_out_contains(selection_, "audio")) return {};
    const StagePaths paths{*context_.donorPaths, *context_.targetPaths};
    for (const ChangedAudioFile& file : donor_.userChanges->audioFiles) {
      if (!is_safe_object_file_stem(file.id)) continue;
      const std::string metadata =
          normalize_relative_path("Metadata/AudioFile/" + file.id + ".xml");
      auto source =
          source_file_candidate(paths.donor, metadata, SourceKind::DonorAudiofileMetadata);
      if (!source) return Failure(source.error());
      if (!*source) continue;
      if (auto added = add_plan_operation(
              context_,
              new_operation_request(metadata, "", OperationKind::AudiofileMetadata,
                                    REASON_CHANGED_AUDIO, **source),
              paths.target);
          !added) {
        return Failure(added.error());
      }
      if (file.assetExists && !file.assetPath.empty()) {
        if (auto r = add_if_present(normalize_relative_path("Assets/" + file.assetPath),
                                    SourceKind::DonorDirectAsset, "", OperationKind::DirectAsset,
                                    REASON_CHANGED_AUDIO, &paths);
            !r) {
          return r;
        }
      }
    }
    return {};
  }

  // The ids the migrated project will have: the target's own (collected once, when first needed).
  [[nodiscard]] std::expected<ObjectIdSet*, std::string> present_ids() {
    if (!references_.targetIdsCollected) {
      auto ids = collect_project_object_ids(target_root_, cancel_);
      if (!ids) return Failure(ids.error());
      references_.targetObjectIds = std::move(*ids);
      // What the donor's records say of its master asset folder is written of the target's, so
      // a record of the user's that points there needs nothing more.
      if (master_asset_folder_move_) {
        references_.targetObjectIds.insert(master_asset_folder_move_->from);
      }
      references_.targetIdsCollected = true;
    }
    return &references_.targetObjectIds;
  }

  [[nodiscard]] std::expected<void, std::string> changed_table_files() {
    if (donor_.userChanges->tableFiles.empty()) return {};
    auto ids = present_ids();
    if (!ids) return Failure(ids.error());
    return plan_changed_table_files(target_, donor_, selection_, **ids, cancel_, context_,
                                    left_behind_);
  }

  // What the stages counted, for the plan's summary; `unchanged` is the number of operations the
  // identical-file check dropped.
  PlanSummary stage_counts(std::uint64_t unchanged) const {
    PlanSummary s;
    s.destinationConflicts = context_.destinationConflicts;
    s.skippedUnchanged = unchanged;
    s.skippedTotal = context_.skipped.size();
    s.skippedEventReferencesMissing =
        passes_.missingDescriptionsByEvent.size() + passes_.createdEventsMissing.size();
    s.skippedEventTransplantUnsafe = references_.malformedEvents.size();
    s.eventsConsidered = scope_.includeEvents ? candidates_.size() : audio_table_candidates_.size();
    s.selectedCommonEvents = candidates_.size();
    s.createdEvents = brought_created_events_.size();
    s.leftBehind = left_behind_.size();
    s.eventSelectionMode = selection_.mode;
    s.eventSelectionActive = selection_.active;
    s.scope = scope_.scope;
    s.onlyChanges = scope_.onlyChanges;
    s.programmerKeys = audio_counters_.programmerKeys;
    s.tableTargets = audio_counters_.tableTargets;
    s.skippedMissingTargetKey = audio_counters_.skippedMissingTargetKey;
    s.skippedMissingDonorSource = audio_counters_.skippedMissingDonorSource;
    s.skippedAmbiguousSource = audio_counters_.skippedAmbiguousSource;
    s.skippedDonorDirectIncomplete = skipped_donor_direct_incomplete_;
    s.automationLeftOut = automation_left_out_;
    return s;
  }

  [[nodiscard]] std::expected<MigrationPlan, std::string> finish() {
    MigrationPlan plan;
    plan.nestedObjectIds = id_search_.targetEventFileIds;
    if (!id_search_.containingEventIds.empty()) {
      auto ids = present_ids();
      if (!ids) return Failure(ids.error());
      for (const auto& [id, event_id] : id_search_.containingEventIds) {
        if ((*ids)->contains(id)) plan.nestedObjectIds.push_back(id);
      }
    }
    std::sort(plan.nestedObjectIds.begin(), plan.nestedObjectIds.end());
    dedup_texts(plan.nestedObjectIds);
    sort_left_behind_items(left_behind_);

    // The operations are checked where the registry holds them; only the kept ones move out.
    std::vector<const PlanOperation*> operations;
    operations.reserve(context_.operations.size());
    for (const auto& [key, operation] : context_.operations)
      operations.push_back(&operation);
    const std::uint64_t total = operations.size();
    report_plan_progress(progress_, PLAN_COMPARE_KEY, PLAN_COMPARE_PHASE, 2, 0, total);

    plan.leftOutAutomators.assign(passes_.leftOutAutomators.begin(),
                                  passes_.leftOutAutomators.end());
    plan.donorRoutingEvents = passes_.donorRoutingEvents;
    const TransplantOptions options{
        {plan.leftOutAutomators.begin(), plan.leftOutAutomators.end()},
        {plan.donorRoutingEvents.begin(), plan.donorRoutingEvents.end()}};
    plan.masterAssetFolderMove = master_asset_folder_move_;
    const IdenticalCheckContext identical{
        donor_root_,       target_root_,
        &target_,          &options,
        &cancel_,          master_asset_folder_move_ ? &*master_asset_folder_move_ : nullptr,
        &donor_.filesRead, &target_.filesRead};
    lap("finish");
    const auto checked = check_identical_destinations(identical, operations, [&](std::size_t done) {
      plan_compare_tick(total, progress_, done);
    });
    lap("identical-check");
    for (const auto& result : checked) {
      if (!result) return Failure(result.error());
    }
    std::uint64_t dropped = 0;
    // The registry is not read after this point: its kept operations move out.
    std::size_t at = 0;
    for (auto it = context_.operations.begin(); it != context_.operations.end(); ++it, ++at) {
      if (*checked[at]) {
        dropped += 1;
      } else {
        plan.operations.push_back(std::move(it.value()));
      }
    }
    sort_and_number_operations(plan.operations);

    plan.summary = summarize_plan(plan.operations, stage_counts(dropped));

    const auto now = PlanClock::now();
    plan.id = make_plan_id(now);
    plan.createdAt = plan_timestamp(now);
    plan.donorProjectPath = donor_.projectPath;
    plan.targetProjectPath = target_.projectPath;
    plan.operationSamples = first_operations(plan.operations, PLAN_SAMPLE_LIMIT);
    sort_skipped_items(context_.skipped);
    const std::size_t kept = std::min(context_.skipped.size(), PLAN_SAMPLE_LIMIT);
    plan.skippedSamples.assign(context_.skipped.begin(),
                               context_.skipped.begin() + static_cast<std::ptrdiff_t>(kept));
    plan.leftBehind = std::move(left_behind_);
    return plan;
  }

  const ProjectInventory& target_;
  const ProjectInventory& donor_;
  const NormalizedEventSelection selection_;
  const PlanScope scope_;
  const ProgressCallback& progress_;
  const CancelFlag& cancel_;
  const fs::path target_root_;
  const fs::path donor_root_;
  const std::optional<MasterAssetFolderMove> master_asset_folder_move_;

  std::vector<std::string> candidates_;
  std::vector<std::string> audio_table_candidates_;
  bool usable_target_table_ = false;
  std::vector<std::string> transplant_events_;
  ReferenceStage references_;
  std::vector<std::string> created_events_;
  // Created events whose objects the plan brings, in the created events' order.
  std::vector<std::string> brought_created_events_;
  IdSearch id_search_;
  std::optional<UserObjectIndex> index_;
  UserObjectPassResults passes_;

  PlanBuildContext context_;
  std::vector<LeftBehindItem> left_behind_;
  AudioTableCounters audio_counters_;
  std::uint64_t skipped_donor_direct_incomplete_ = 0;
  std::uint64_t automation_left_out_ = 0;
  PlanStageTimes* times_ = nullptr;
  std::chrono::steady_clock::time_point last_lap_;
};

}  // namespace

namespace {

// The builder's plan. What the builder kept for itself (the operations registry, the id indexes,
// the passes' results) is freed on a thread of its own: at ten times game scale that alone took a
// third of a second, which the caller need not wait for.
[[nodiscard]] std::expected<MigrationPlan, std::string> build_and_release(
    std::unique_ptr<PlanBuilder> builder) {
  auto plan = builder->build();
  release_on_pool(std::move(builder));
  return plan;
}

}  // namespace

std::expected<MigrationPlan, std::string> build_migration_plan(
    const ProjectInventory& target, const ProjectInventory& donor,
    const std::optional<EventSelection>& selection, const std::optional<std::string>& scope,
    const ProgressCallback& progress, const CancelFlag& cancel) {
  return build_and_release(
      std::make_unique<PlanBuilder>(target, donor, selection, scope, progress, cancel));
}

std::expected<MigrationPlan, std::string> build_migration_plan_timed(
    const ProjectInventory& target, const ProjectInventory& donor,
    const std::optional<EventSelection>& selection, const std::optional<std::string>& scope,
    const ProgressCallback& progress, const CancelFlag& cancel, PlanStageTimes& stage_times) {
  auto builder = std::make_unique<PlanBuilder>(target, donor, selection, scope, progress, cancel);
  builder->time_stages(&stage_times);
  return build_and_release(std::move(builder));
}

}  // namespace tolvaric::fmod
