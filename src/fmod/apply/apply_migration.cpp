#include "fmod/apply/apply_migration.h"

#include <system_error>

#include "fmod/analyze/project_folder.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_files.h"
#include "fmod/apply/apply_progress.h"
#include "fmod/apply/execute_apply.h"
#include "fmod/apply/output_folders.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/build_plan.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan/plan_time.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

// Where a path really lands once the links along it are followed (the missing rest lexically).
fs::path real_location(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  return error ? path : real;
}

// Whether the output folder is one of the projects or lies inside one, by its text or through a
// symbolic link on the way.
bool output_inside_project(const fs::path& output, const fs::path& project) {
  return path_starts_with(output, project) ||
         path_starts_with(real_location(output), real_location(project));
}

// Whether the cached plan still fits the request and the disk. An error ends the apply.
std::expected<bool, std::string> cached_plan_fits(
    const ApplyRequest& request, const PlanCacheEntry& cached, const fs::path& target_root,
    const fs::path& donor_root, const std::string& scope, const ApplyProgressReporter& reporter,
    const CancelFlag& cancel) {
  if (!cached.plan || !cached.target || !cached.donor) return false;
  const MigrationPlan& plan = *cached.plan;
  if (normalize_event_selection(request.eventSelection) !=
      normalize_event_selection(cached.selection)) {
    return false;
  }
  if (!same_path_text(normalize_folder_path(path_from_text(plan.targetProjectPath)), target_root) ||
      !same_path_text(normalize_folder_path(path_from_text(plan.donorProjectPath)), donor_root)) {
    return false;
  }
  if (plan.summary.scope != scope) return false;

  const std::uint64_t total = plan.operations.size();
  std::atomic<bool> unchanged{true};
  const auto checks = parallel_map(
      plan.operations, DEFAULT_POOL_WORKERS,
      [&](std::size_t finished) {
        if (finished % PLAN_CHECK_PROGRESS_STEP == 0 || finished == total) {
          report_apply_progress(reporter, APPLY_STAGE_PLAN.key, PLAN_CHECK_PHASE,
                                apply_stage_index(reporter, APPLY_STAGE_PLAN), finished, total);
        }
      },
      [&](const PlanOperation& operation) {
        return check_planned_file(operation, plan, unchanged, cancel);
      });
  for (const auto& check : checks) {
    if (!check) return std::unexpected(check.error());
  }
  return unchanged.load();
}

}  // namespace

std::string apply_scope(std::string_view requested) {
  if (requested == "changes" || requested == "audio_table") return std::string(requested);
  return "aggressive";
}

std::expected<void, std::string> check_planned_file(const PlanOperation& operation,
                                                    const MigrationPlan& plan,
                                                    std::atomic<bool>& unchanged,
                                                    const CancelFlag& cancel) {
  if (auto ok = check_cancelled(cancel); !ok) return ok;
  if (!unchanged.load(std::memory_order_relaxed)) return {};
  auto source =
      resolve_project_path(path_from_text(plan.donorProjectPath), operation.sourceRelativePath);
  if (!source) return std::unexpected(source.error());
  auto destination = resolve_project_path(path_from_text(plan.targetProjectPath),
                                          operation.destinationRelativePath);
  if (!destination) return std::unexpected(destination.error());
  const auto source_size = regular_file_size(*source);
  const auto destination_size = regular_file_size(*destination);
  const bool source_changed = source_size != operation.sourceSize;
  const bool destination_changed = operation.destinationExists
                                       ? destination_size != operation.destinationSize
                                       : destination_size.has_value();
  if (source_changed || destination_changed) unchanged.store(false, std::memory_order_relaxed);
  return {};
}

std::expected<ApplyResult, std::string> apply_migration_with_planner(
    const ApplyRequest& request, std::shared_ptr<const PlanCacheEntry> cached,
    const ProgressCallback& progress, JobCancellation& cancel, const MigrationPlanner& planner) {
  auto target_root = validate_project_folder(request.targetProjectPath);
  if (!target_root) return std::unexpected(target_root.error());
  auto donor_root = validate_project_folder(request.donorProjectPath);
  if (!donor_root) return std::unexpected(donor_root.error());
  if (same_path_text(*target_root, *donor_root)) {
    return std::unexpected(std::string(SAME_PROJECT_ERROR));
  }

  const bool direct = request.applyMode == "direct";
  fs::path output_root;
  if (!direct) {
    const std::string trimmed(trim_white_space(decode_utf8_lossy(request.outputRootPath)));
    if (trimmed.empty()) return std::unexpected(std::string(OUTPUT_ROOT_REQUIRED_ERROR));
    output_root = normalize_folder_path(path_from_text(trimmed));
    if (output_inside_project(output_root, *target_root) ||
        output_inside_project(output_root, *donor_root)) {
      return std::unexpected(std::string(OUTPUT_INSIDE_PROJECT_ERROR));
    }
    std::error_code error;
    fs::create_directories(output_root, error);
    if (error) return std::unexpected(format_path_error(output_root, error));
  }

  const std::string scope = apply_scope(request.scope);
  const ApplyProgressReporter reporter = make_apply_progress_reporter(progress, direct);

  bool reused = false;
  if (cached) {
    auto fits = cached_plan_fits(request, *cached, *target_root, *donor_root, scope, reporter,
                                 cancel.cancel);
    if (!fits) return std::unexpected(fits.error());
    reused = *fits;
  }

  std::shared_ptr<const ProjectInventory> target_inventory;
  std::shared_ptr<const ProjectInventory> donor_inventory;
  std::shared_ptr<const MigrationPlan> plan;
  if (reused) {
    report_apply_stage(reporter, APPLY_STAGE_TARGET_ANALYSIS, 1, 1, std::nullopt, true);
    report_apply_stage(reporter, APPLY_STAGE_DONOR_ANALYSIS, 1, 1, std::nullopt, true);
    target_inventory = cached->target;
    donor_inventory = cached->donor;
    plan = cached->plan;
  } else {
    report_apply_stage(reporter, APPLY_STAGE_TARGET_ANALYSIS, 0, 1);
    auto target = read_project_inventory(path_to_string(*target_root), "target", progress, false,
                                         false, cancel.cancel);
    if (!target) return std::unexpected(target.error());
    report_apply_stage(reporter, APPLY_STAGE_TARGET_ANALYSIS, 1, 1, std::nullopt, true);
    target_inventory = std::make_shared<const ProjectInventory>(std::move(*target));

    report_apply_stage(reporter, APPLY_STAGE_DONOR_ANALYSIS, 0, 1);
    auto donor = read_project_inventory(path_to_string(*donor_root), "donor", progress, false,
                                        scope == "changes", cancel.cancel);
    if (!donor) return std::unexpected(donor.error());
    report_apply_stage(reporter, APPLY_STAGE_DONOR_ANALYSIS, 1, 1, std::nullopt, true);
    donor_inventory = std::make_shared<const ProjectInventory>(std::move(*donor));

    report_apply_stage(reporter, APPLY_STAGE_PLAN, 0, 1);
    // The plan's own records would interleave with the apply's stages on the page; inside an
    // apply they are dropped.
    const ProgressCallback discard = [](Progress) {};
    auto built = planner(*target_inventory, *donor_inventory, request.eventSelection, scope,
                         discard, cancel.cancel);
    if (!built) return std::unexpected(built.error());
    plan = std::make_shared<const MigrationPlan>(std::move(*built));
  }
  report_apply_stage(reporter, APPLY_STAGE_PLAN, 1, 1, std::to_string(plan->operations.size()),
                     true);
  if (plan->operations.empty()) return std::unexpected(std::string(NO_OPERATIONS_ERROR));

  ApplyContext context;
  context.direct = direct;
  context.stamp = file_safe_timestamp(PlanClock::now());
  if (direct) {
    context.appliedRoot = *target_root;
    context.backupRoot = backup_root_for(*target_root, context.stamp);
  } else {
    context.appliedRoot = first_free_copy_folder(output_root, context.stamp);
  }
  context.reporter = reporter;
  context.targetRoot = *target_root;
  context.donorRoot = *donor_root;
  context.cancel = &cancel;
  context.plan = plan;
  context.targetInventory = target_inventory;
  context.donorInventory = donor_inventory;
  context.progress = progress;
  context.applyMode = direct ? "direct" : "copy";
  context.reused = reused;

  ApplyTrace trace;
  auto result = execute_apply(context, &trace);
  // Only a copy this apply created itself is removed; a folder that was there before is never
  // touched.
  if (!direct && !result && result.error() == CANCELLED_ERROR && trace.createdAppliedRoot &&
      is_migration_output_folder(context.appliedRoot.filename()) &&
      entry_exists(context.appliedRoot)) {
    remove_folder_with_retries(context.appliedRoot);
  }
  return result;
}

std::expected<ApplyResult, std::string> apply_migration(
    const ApplyRequest& request, std::shared_ptr<const PlanCacheEntry> cached,
    const ProgressCallback& progress, JobCancellation& cancel) {
  return apply_migration_with_planner(request, std::move(cached), progress, cancel,
                                      &build_migration_plan);
}

}  // namespace tolvaric::fmod
