#pragma once
// The engine's entry for applying a migration: checks the request, reuses the cached plan and
// analyses when nothing they were built from has changed (else analyses both projects and plans
// again), settles the copy folder or the direct apply's backup folder and hands everything to
// execute_apply. A copy apply starts its copy of the new project before the analyses, to run
// beside them, under a working name that becomes the stamped name only once the copy is whole
// (target_copy.h). A failed or cancelled copy apply removes the copy it had started; an apply
// that ends before its copy stage removes the copy and the output folders it created. A direct
// apply first restores the project from the undo record of an earlier direct apply that was cut off
// (undo_record.h).

#include "fmod/apply/apply_request.h"
#include "fmod/apply/apply_result.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/progress.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan_records/plan_records.h"
#include "support/message_catalogue.h"

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

inline constexpr std::string_view SAME_PROJECT_ERROR = messages::SAME_PROJECT;
inline constexpr std::string_view OUTPUT_ROOT_REQUIRED_ERROR = messages::OUTPUT_ROOT_REQUIRED;
inline constexpr std::string_view OUTPUT_INSIDE_PROJECT_ERROR = messages::OUTPUT_INSIDE_PROJECT;
inline constexpr std::string_view NO_OPERATIONS_ERROR = messages::NO_OPERATIONS;

inline constexpr std::string_view INTERRUPTED_APPLY_NOT_RESTORED_ERROR =
    messages::INTERRUPTED_APPLY_NOT_RESTORED_PREFIX;

// A copy apply refuses a new project that holds the unfinished undo record of a direct apply; the
// message ends with the record's backup folder.
inline constexpr std::string_view COPY_OF_INTERRUPTED_APPLY_ERROR =
    messages::COPY_OF_INTERRUPTED_APPLY_PREFIX;
// Appended, with the folder's path, to the message of a failed copy apply whose copy folder could
// not be removed.
inline constexpr std::string_view COPY_FOLDER_LEFT_NOTE = messages::COPY_FOLDER_LEFT_NOTE_PREFIX;

// A direct apply that finds the undo record of an interrupted one restores the project first and
// reports it under this stage key and phase (stage index 1, before the analysis of the project).
inline constexpr std::string_view RESTORE_STAGE_KEY = "restore-project";
inline constexpr std::string_view RESTORE_PHASE = messages::PHASE_RESTORE;

// One planned file against the disk: an error when a path leaves its project or the job was
// cancelled; otherwise clears `unchanged` when the source's size or the destination's presence
// and size are no longer what the plan saw. Nothing is done once `unchanged` is clear.
[[nodiscard]] std::expected<void, std::string> check_planned_file(const PlanOperation& operation,
                                                                  const MigrationPlan& plan,
                                                                  std::atomic<bool>& unchanged,
                                                                  const CancelFlag& cancel);

// The planner an apply runs when it cannot reuse the cached plan: the plan builder's signature.
using MigrationPlanner = std::function<std::expected<MigrationPlan, std::string>(
    const ProjectInventory& target, const ProjectInventory& donor,
    const std::optional<EventSelection>& selection, const std::optional<std::string>& scope,
    const ProgressCallback& progress, const CancelFlag& cancel)>;

// The whole apply: reuses the cached plan and analyses (when given and still fitting) or analyses
// both projects and runs the plan builder. The result, or the first failing step's message
// (CANCELLED_ERROR after a cancel request).
[[nodiscard]] std::expected<ApplyResult, std::string> apply_migration(
    const ApplyRequest& request, const std::shared_ptr<const PlanCacheEntry>& cached,
    const ProgressCallback& progress, JobCancellation& cancel);

// The same apply with another planner in place of the plan builder.
[[nodiscard]] std::expected<ApplyResult, std::string> apply_migration_with_planner(
    const ApplyRequest& request, const std::shared_ptr<const PlanCacheEntry>& cached,
    const ProgressCallback& progress, JobCancellation& cancel, const MigrationPlanner& planner);

}  // namespace tolvaric::fmod
