#pragma once
// Reads one FMOD Studio project folder into a ProjectInventory, in eight progress stages (three in
// light mode): event folders and the event index on the worker pool, banks and AudioTables, the
// Assets, .cache and AudioTable folder walks, the event records with their paths, the audio
// reference checks, then the reference health, the date baseline with the user's changes and the
// FMOD Studio version the Readme names.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/progress.h"

#include <expected>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// What one read of a project folder covers.
struct InventoryOptions {
  // Only folders and events (the read-back of a migrated copy): no banks, assets, cache,
  // AudioTables, audio references, baseline or user changes.
  bool light = false;
  // The AudioFile and asset dates and, when a baseline is found, the user's changes (the user's
  // mod).
  bool collectDates = false;
};

// Returns the finished inventory or one message; CANCELLED_ERROR when the flag was seen set.
// Nothing partial is returned; progress already reported stays reported.
[[nodiscard]] std::expected<ProjectInventory, std::string> read_project_inventory(
    std::string_view project_path, std::string_view label, const ProgressCallback& callback,
    const InventoryOptions& options, const CancelFlag& cancel);

}  // namespace tolvaric::fmod
