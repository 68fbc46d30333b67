#pragma once
// The two analyses that come before every comparison and plan, read side by side.

#include "fmod/analyze/project_reader.h"

#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

struct InventoryRead {
  std::string_view path;
  std::string_view label;
  InventoryOptions options;
};

struct InventoryPair {
  ProjectInventory first;
  ProjectInventory second;
};

// Reads both projects at once. The caller receives the progress records as two reads one after
// the other would send them: the second read's records are held back until the first read has
// finished and `between` (when given) has run, then passed on in their order. The first read's
// failure is the result, whatever became of the second (whose records are then dropped); a
// failure of the second comes after all its records.
[[nodiscard]] std::expected<InventoryPair, std::string> read_inventory_pair(
    const InventoryRead& first, const InventoryRead& second, const ProgressCallback& callback,
    const CancelFlag& cancel, const std::function<void()>& between = {});

// The pair every comparison, plan and apply starts from: the target labelled "target", and the
// donor labelled "donor" with its file dates (what finds the user's changes).
[[nodiscard]] std::expected<InventoryPair, std::string> read_target_and_donor(
    std::string_view target_path, std::string_view donor_path, const ProgressCallback& callback,
    const CancelFlag& cancel, const std::function<void()>& between = {});

}  // namespace tolvaric::fmod
