#pragma once
// What the apply command hands to the engine: the request built from the page's apply payload.
// The payload's plan id is not part of it; the command uses that only to find the cached plan.

#include "fmod/plan/event_selection.h"

#include <optional>
#include <string>

namespace tolvaric::fmod {

struct ApplyRequest {
  std::string applyMode;  // "direct" or "copy"
  // Trimmed of white space; empty when the page sent none.
  std::string donorProjectPath;
  std::string outputRootPath;
  std::string targetProjectPath;
  std::string scope;  // as sent; mapped to a plan scope by the apply
  std::optional<EventSelection> eventSelection;
};

}  // namespace tolvaric::fmod
