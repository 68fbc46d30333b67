#pragma once
// The state that the commands, the window handlers and the engine jobs share for the whole
// process. One value, owned by the command layer; the host reads the flags through it.

#include "fmod/apply/apply_request.h"
#include "fmod/mod/cancellation.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace tolvaric {

// The last successful copy apply, which the FMOD Studio commands verify.
struct MigratedCopy {
  std::string appliedProjectPath;
  std::string manifestPath;
  bool operator==(const MigratedCopy&) const = default;
};

// Lock order: jobLock before any other lock here; under it at most one of the cancellation's
// lock, inventoriesLock, lastPlanLock and migratedCopyLock at a time.
struct TolvaricState {
  std::mutex lastPlanLock;
  std::shared_ptr<const fmod::PlanCacheEntry> lastPlan;

  std::mutex inventoriesLock;
  std::unordered_map<std::string, std::shared_ptr<const fmod::ProjectInventory>> inventories;

  std::mutex migratedCopyLock;
  std::optional<MigratedCopy> migratedCopy;

  // The cancel flag and the commit mark of the running engine job.
  fmod::JobCancellation cancellation;

  // Held by an engine job for its whole run; guards no data.
  std::mutex jobLock;

  // The page has shown its first view; only ever set.
  std::atomic<bool> initialViewReady{false};
  // The user confirmed closing the main window; only ever set.
  std::atomic<bool> closeConfirmed{false};
  // An engine job's body runs.
  std::atomic<bool> jobRunning{false};
};

}  // namespace tolvaric
