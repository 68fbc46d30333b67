#include "fmod/apply/apply_migration.h"

#include <system_error>

#include "fmod/analyze/inventory_pair.h"
#include "fmod/analyze/project_folder.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_files.h"
#include "fmod/apply/apply_progress.h"
#include "fmod/apply/execute_apply.h"
#include "fmod/apply/output_folders.h"
#include "fmod/apply/target_copy.h"
#include "fmod/apply/undo_record.h"
#include "fmod/mod/folder_identity.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/build_plan.h"
#include "fmod/plan/plan_time.h"
#include "fmod/plan_records/migration_scope.h"
#include "fmod/project_files/project_paths.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

// Whether the output folder is one of the projects or lies inside one: by its text, or on disk
// through a symbolic link or any other second name of the project folder.
bool output_inside_project(const fs::path& output, const fs::path& project) {
  return path_starts_with(output, project) || lies_in_folder_on_disk(output, project);
}

// Creates the output folder with its missing parents and remembers which of them were new, so
// that an apply which ends before its copy (nothing to apply, a failed analysis) leaves no empty
// folder of its own making behind.
class CreatedOutputFolders {
 public:
  [[nodiscard]] std::expected<void, std::string> create(const fs::path& folder) {
    for (fs::path probe = folder; !probe.empty() && !entry_exists(probe);
         probe = probe.parent_path()) {
      created_.push_back(probe);
      if (probe == probe.parent_path()) break;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      created_.clear();
      return std::unexpected(format_path_error(folder, error));
    }
    return {};
  }

  // Removes the folders it created, deepest first, as long as they are still empty.
  void remove_if_empty() {
    for (const fs::path& folder : created_) {
      std::error_code ignored;
      if (!fs::remove(folder, ignored)) break;
    }
    created_.clear();
  }

 private:
  std::vector<fs::path> created_;  // deepest first
};

// Whether the cached plan still fits the request and the disk. An error ends the apply.
[[nodiscard]] std::expected<bool, std::string> cached_plan_fits(
    const ApplyRequest& request, const PlanCacheEntry& cached, const fs::path& target_root,
    const fs::path& donor_root, MigrationScope scope, const ApplyProgressReporter& reporter,
    const CancelFlag& cancel) {
  if (!cached.plan || !cached.target || !cached.donor) return false;
  const MigrationPlan& plan = *cached.plan;
  if (normalize_event_selection(request.eventSelection) !=
      normalize_event_selection(cached.selection)) {
    return false;
  }
  // The folders on disk, not their texts: on ext4 a plan made for "Proj" is not one for "proj".
  if (!same_folder_on_disk(normalize_folder_path(path_from_text(plan.targetProjectPath)),
                           target_root) ||
      !same_folder_on_disk(normalize_folder_path(path_from_text(plan.donorProjectPath)),
                           donor_root)) {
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

namespace {

// Restores the project from every unfinished undo record in it, newest first, reporting each as
// the stage "restore-project" with the backup folder as detail.
[[nodiscard]] std::expected<void, std::string> restore_interrupted_applies(
    const fs::path& project, const ApplyProgressReporter& reporter) {
  for (const fs::path& backup_root : find_unfinished_undo_records(project)) {
    const std::string detail = path_to_string(backup_root);
    report_apply_progress(reporter, RESTORE_STAGE_KEY, RESTORE_PHASE, 1, 0, std::nullopt, detail);
    auto restored = restore_from_undo_record(
        project, backup_root, [&](std::uint64_t done, std::uint64_t total) {
          report_apply_progress(reporter, RESTORE_STAGE_KEY, RESTORE_PHASE, 1, done, total, detail,
                                done == total);
        });
    if (!restored) {
      // A refusal is its own whole message: it names what stopped the restore.
      if (restored.error().kind == RestoreFailure::Kind::Refused) {
        return std::unexpected(restored.error().message);
      }
      return std::unexpected(std::string(INTERRUPTED_APPLY_NOT_RESTORED_ERROR) +
                             restored.error().message);
    }
  }
  return {};
}

// The plan an apply carries out and the analyses it was built from.
struct ApplyPlan {
  std::shared_ptr<const ProjectInventory> target;
  std::shared_ptr<const ProjectInventory> donor;
  std::shared_ptr<const MigrationPlan> plan;
  bool reused = false;
};

// Reuses the cached plan when it still fits, else analyses both projects and plans again.
// The donor is analysed the way the page analyses it before it asks for a plan (as "donor", its
// file dates read in every scope), so that an apply without a cached plan carries out the very
// plan that the page, or the engine tool's "plan", shows for the same request.
[[nodiscard]] std::expected<ApplyPlan, std::string> plan_for_apply(
    const ApplyRequest& request, const std::shared_ptr<const PlanCacheEntry>& cached,
    const ProgressCallback& progress, JobCancellation& cancel, const MigrationPlanner& planner,
    const ApplyProgressReporter& reporter, const fs::path& target_root,
    const fs::path& donor_root) {
  const MigrationScope scope = parse_scope(request.scope);
  ApplyPlan planned;
  if (cached) {
    auto fits =
        cached_plan_fits(request, *cached, target_root, donor_root, scope, reporter, cancel.cancel);
    if (!fits) return std::unexpected(fits.error());
    planned.reused = *fits;
  }
  if (planned.reused) {
    report_apply_stage(reporter, APPLY_STAGE_TARGET_ANALYSIS, 1, 1, std::nullopt, true);
    report_apply_stage(reporter, APPLY_STAGE_DONOR_ANALYSIS, 1, 1, std::nullopt, true);
    planned.target = cached->target;
    planned.donor = cached->donor;
    planned.plan = cached->plan;
  } else {
    report_apply_stage(reporter, APPLY_STAGE_TARGET_ANALYSIS, 0, 1);
    auto projects = read_target_and_donor(
        target_root.native(), donor_root.native(), progress, cancel.cancel, [&reporter] {
          report_apply_stage(reporter, APPLY_STAGE_TARGET_ANALYSIS, 1, 1, std::nullopt, true);
          report_apply_stage(reporter, APPLY_STAGE_DONOR_ANALYSIS, 0, 1);
        });
    if (!projects) return std::unexpected(projects.error());
    report_apply_stage(reporter, APPLY_STAGE_DONOR_ANALYSIS, 1, 1, std::nullopt, true);
    planned.target = std::make_shared<const ProjectInventory>(std::move(projects->first));
    planned.donor = std::make_shared<const ProjectInventory>(std::move(projects->second));

    report_apply_stage(reporter, APPLY_STAGE_PLAN, 0, 1);
    // The plan's own records would interleave with the apply's stages on the page; inside an
    // apply they are dropped.
    const ProgressCallback discard = [](const Progress&) {};
    auto built = planner(*planned.target, *planned.donor, request.eventSelection,
                         std::string(scope_name(scope)), discard, cancel.cancel);
    if (!built) return std::unexpected(built.error());
    planned.plan = std::make_shared<const MigrationPlan>(std::move(*built));
  }
  report_apply_stage(reporter, APPLY_STAGE_PLAN, 1, 1,
                     std::to_string(planned.plan->operations.size()), true);
  if (planned.plan->operations.empty()) return std::unexpected(std::string(NO_OPERATIONS_ERROR));
  return planned;
}

// The two project folders of a request, checked: both real project folders, and not one folder.
struct ProjectRoots {
  fs::path target;
  fs::path donor;
};

[[nodiscard]] std::expected<ProjectRoots, std::string> checked_project_roots(
    const ApplyRequest& request) {
  auto target_root = validate_project_folder(request.targetProjectPath);
  if (!target_root) return std::unexpected(target_root.error());
  auto donor_root = validate_project_folder(request.donorProjectPath);
  if (!donor_root) return std::unexpected(donor_root.error());
  // Asked of the file system, which alone knows whether "Proj" and "proj" are one folder.
  if (same_folder_on_disk(*target_root, *donor_root)) {
    return std::unexpected(std::string(SAME_PROJECT_ERROR));
  }
  return ProjectRoots{std::move(*target_root), std::move(*donor_root)};
}

// The folder a copy apply writes its copy into, created (with the folders it needs) before
// anything is analysed; it must lie outside both projects.
[[nodiscard]] std::expected<fs::path, std::string> prepared_output_root(
    const ApplyRequest& request, const ProjectRoots& roots, CreatedOutputFolders& created_output) {
  // Trimmed on the bytes: an output folder whose name is not UTF-8 is still that folder.
  const std::string trimmed(trim_white_space(request.outputRootPath));
  if (trimmed.empty()) return std::unexpected(std::string(OUTPUT_ROOT_REQUIRED_ERROR));
  fs::path output_root = normalize_folder_path(path_from_text(trimmed));
  if (output_inside_project(output_root, roots.target) ||
      output_inside_project(output_root, roots.donor)) {
    return std::unexpected(std::string(OUTPUT_INSIDE_PROJECT_ERROR));
  }
  if (auto made = created_output.create(output_root); !made) return std::unexpected(made.error());
  return output_root;
}

ApplyContext apply_context_for(const ApplyRequest& request, const ProjectRoots& roots,
                               const fs::path& output_root, TargetCopy* started_copy,
                               const ApplyPlan& planned, const ApplyProgressReporter& reporter,
                               const ProgressCallback& progress, JobCancellation& cancel) {
  const bool direct = request.applyMode == ApplyMode::Direct;
  ApplyContext context;
  context.direct = direct;
  context.stamp = file_safe_timestamp(PlanClock::now());
  if (direct) {
    context.appliedRoot = roots.target;
    context.backupRoot = backup_root_for(roots.target, context.stamp);
  } else {
    context.appliedRoot = started_copy->working_folder();
    context.finishedRoot = first_free_copy_folder(output_root, context.stamp);
    context.startedCopy = started_copy;
  }
  context.reporter = reporter;
  context.targetRoot = roots.target;
  context.donorRoot = roots.donor;
  context.cancel = &cancel;
  context.plan = planned.plan;
  context.targetInventory = planned.target;
  context.donorInventory = planned.donor;
  context.progress = progress;
  context.applyMode = request.applyMode;
  context.reused = planned.reused;
  return context;
}

// A copy apply that succeeded gives its copy the stamped name; one that failed (or whose copy
// could not take its name) removes the copy, and its message names whatever of it stays on the
// disk. A cancel keeps its own message.
[[nodiscard]] std::expected<ApplyResult, std::string> settle_copy(
    TargetCopy& copy, const ApplyContext& context, std::expected<ApplyResult, std::string> result) {
  if (result) {
    auto published = copy.publish(*context.finishedRoot);
    if (published) return result;
    result = std::unexpected(std::move(published.error()));
  }
  copy.abandon();
  std::string error = std::move(result.error());
  if (const auto left = copy.folder_left(); left && !is_cancelled_error(error)) {
    error += ' ';
    error += COPY_FOLDER_LEFT_NOTE;
    error += path_to_string(*left);
  }
  return std::unexpected(std::move(error));
}

}  // namespace

std::expected<ApplyResult, std::string> apply_migration_with_planner(
    const ApplyRequest& request, const std::shared_ptr<const PlanCacheEntry>& cached,
    const ProgressCallback& progress, JobCancellation& cancel, const MigrationPlanner& planner) {
  auto roots = checked_project_roots(request);
  if (!roots) return std::unexpected(roots.error());

  const bool direct = request.applyMode == ApplyMode::Direct;
  fs::path output_root;
  CreatedOutputFolders created_output;
  // Declared after the output folders: an apply that ends before its copy stage (or throws)
  // abandons the copy, removing its folder, before the output folders are looked at.
  std::optional<TargetCopy> started_copy;
  if (!direct) {
    // Copied, the cut-off apply's record would make a later direct apply on the copy "restore" it
    // from backups that are not its own; and the project itself is half migrated.
    if (const auto records = find_unfinished_undo_records(roots->target); !records.empty()) {
      return std::unexpected(std::string(COPY_OF_INTERRUPTED_APPLY_ERROR) +
                             path_to_string(records.front()));
    }
    auto prepared = prepared_output_root(request, *roots, created_output);
    if (!prepared) return std::unexpected(prepared.error());
    output_root = std::move(*prepared);
    // The copy needs nothing from the analyses or the plan, which only read the new project: it
    // runs beside them and is waited for in its own stage.
    started_copy.emplace(roots->target, output_root, cancel.cancel);
  }
  const ApplyProgressReporter reporter = make_apply_progress_reporter(progress, direct);
  if (direct) {
    // A direct apply that died part way left its undo record; the project is put back before it
    // is analysed, so that this apply starts from the project as the user last had it.
    if (auto restored = restore_interrupted_applies(roots->target, reporter); !restored) {
      return std::unexpected(restored.error());
    }
  }
  auto planned = plan_for_apply(request, cached, progress, cancel, planner, reporter, roots->target,
                                roots->donor);
  if (!planned) {
    if (started_copy) started_copy->abandon();
    created_output.remove_if_empty();
    return std::unexpected(planned.error());
  }

  const ApplyContext context =
      apply_context_for(request, *roots, output_root, started_copy ? &*started_copy : nullptr,
                        *planned, reporter, progress, cancel);
  auto result = execute_apply(context);
  if (!direct) return settle_copy(*started_copy, context, std::move(result));
  return result;
}

std::expected<ApplyResult, std::string> apply_migration(
    const ApplyRequest& request, const std::shared_ptr<const PlanCacheEntry>& cached,
    const ProgressCallback& progress, JobCancellation& cancel) {
  return apply_migration_with_planner(request, cached, progress, cancel, &build_migration_plan);
}

}  // namespace tolvaric::fmod
