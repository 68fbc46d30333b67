#pragma once
// Everything an apply has settled before it writes: the mode, the folders, the plan and the two
// analyses it follows, and where its progress goes.

#include "fmod/analyze/inventory.h"
#include "fmod/apply/apply_mode.h"
#include "fmod/apply/apply_progress.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/progress.h"
#include "fmod/plan_records/plan_records.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tolvaric::fmod {

class TargetCopy;

struct ApplyContext {
  bool direct = false;
  // The copy folder (copy mode) or the new project itself (direct mode).
  std::filesystem::path appliedRoot;
  ApplyProgressReporter reporter;
  // The two project folders as validated.
  std::filesystem::path targetRoot;
  std::filesystem::path donorRoot;
  // The job's cancellation; a direct apply commits it before its first write.
  JobCancellation* cancel = nullptr;
  std::shared_ptr<const MigrationPlan> plan;
  std::shared_ptr<const ProjectInventory> targetInventory;
  std::shared_ptr<const ProjectInventory> donorInventory;
  // Direct mode only: <project>/kwelb-fmod-migration-backups/<stamp>.
  std::optional<std::filesystem::path> backupRoot;
  // The job's own callback, for the read-back of the output, which reports as an analysis.
  ProgressCallback progress;
  std::string stamp;
  ApplyMode applyMode = ApplyMode::Copy;
  bool reused = false;
  // Copy mode: the copy of the new project when the caller started it already (beside the
  // analyses) in appliedRoot; the copy stage then waits for it instead of copying.
  TargetCopy* startedCopy = nullptr;
  // Copy mode, when the copy is made under a working name (appliedRoot): the name it takes once
  // whole, which the progress, the manifest and the result give as the copy's.
  std::optional<std::filesystem::path> finishedRoot;
};

}  // namespace tolvaric::fmod
