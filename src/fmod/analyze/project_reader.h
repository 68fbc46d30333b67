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

// Light mode (the read-back of a migrated copy) reads only folders and events: no banks, assets,
// cache, AudioTables, audio references, baseline or user changes. `collectDates` (the user's mod)
// adds the AudioFile and asset dates and, when a baseline is found, the user's changes. Returns the
// finished inventory or one message; CANCELLED_ERROR when the flag was seen set. Nothing partial
// is returned; progress already reported stays reported.
std::expected<ProjectInventory, std::string> read_project_inventory(
    std::string_view projectPath, std::string_view label, const ProgressCallback& callback,
    bool light, bool collectDates, const CancelFlag& cancel);

}  // namespace tolvaric::fmod
