#pragma once
// What the apply command hands to the engine: the request built from the page's apply payload,
// and the last plan with the inputs it was built from, which an apply may reuse. The payload's
// plan id is not part of the request; the command uses it only to find the cached plan.

#include "fmod/analyze/inventory.h"
#include "fmod/apply/apply_mode.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan_records/plan_records.h"

#include <memory>
#include <optional>
#include <string>

namespace tolvaric::fmod {

struct ApplyRequest {
  ApplyMode applyMode = ApplyMode::Copy;
  // Trimmed of white space; empty when the page sent none.
  std::string donorProjectPath;
  std::string outputRootPath;
  std::string targetProjectPath;
  std::string scope;  // as sent; mapped to a plan scope by the apply
  std::optional<EventSelection> eventSelection;
};

// The last successful plan; shared and never changed once stored.
struct PlanCacheEntry {
  std::optional<EventSelection> selection;  // as the plan request sent it, not normalised
  std::shared_ptr<const ProjectInventory> target;
  std::shared_ptr<const ProjectInventory> donor;
  std::shared_ptr<const MigrationPlan> plan;
};

}  // namespace tolvaric::fmod
