#pragma once
// build_migration_plan: a target and a donor inventory, an optional selection and a scope become a
// MigrationPlan of file operations, skipped items and left-behind items. Stages, in order: scope,
// selection and candidates; the reference stage with the user's created events; the scan of the
// donor's object files (only with a date baseline, and only when something may need them); the id
// search; the user-object passes (automators, closures, created events, donor routing, what stays
// missing); the AudioTable key stage; the operations of the transplanted events; those of the
// created events the plan brings, and the created events it cannot; the user's changed audio
// files; the user's changed object files; the changed AudioTable files; the identical-destination
// check; order, numbering, samples and summary.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/progress.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan_records/plan_records.h"

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvaric::fmod {

// Seconds spent in each stage of one plan, in stage order (the benchmark's breakdown). The
// finishing stage is split around the identical-destination check.
struct PlanStageTimes {
  std::vector<std::pair<std::string, double>> stages;
};

// The plan or the first stage's error (CANCELLED_ERROR after a cancel request). The inventories
// are only read; the progress callback may be called from worker threads.
[[nodiscard]] std::expected<MigrationPlan, std::string> build_migration_plan(
    const ProjectInventory& target, const ProjectInventory& donor,
    const std::optional<EventSelection>& selection, const std::optional<std::string>& scope,
    const ProgressCallback& progress, const CancelFlag& cancel);

// The same, appending the time of every stage to stage_times.
[[nodiscard]] std::expected<MigrationPlan, std::string> build_migration_plan_timed(
    const ProjectInventory& target, const ProjectInventory& donor,
    const std::optional<EventSelection>& selection, const std::optional<std::string>& scope,
    const ProgressCallback& progress, const CancelFlag& cancel, PlanStageTimes& stage_times);

}  // namespace tolvaric::fmod
