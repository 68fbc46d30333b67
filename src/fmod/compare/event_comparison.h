#pragma once
// One common event, target beside donor: risk reasons, the migration strategy and its risk, plus
// the small per-event measures the plan builder reuses on its own.

#include "fmod/analyze/inventory.h"
#include "fmod/compare/comparison_records.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// Compares the event at `path`, which must be an event path of both inventories.
EventComparison compare_common_event(const ProjectInventory& target, const ProjectInventory& donor,
                                     std::string_view path);

// Whether a common event whose target side is `target_event` gets the strategy
// "audio_table_migration_candidate": its target plays programmer sounds and names their keys.
// Whatever the donor's side holds, such an event is served by the audio table.
bool is_audio_table_candidate(const EventRecord& target_event);

// The event's bank names in byte order joined with "|" ("" without banks).
std::string bank_signature(const EventRecord& event);

// How many sound-module objects (SingleSound, MultiSound, ProgrammerSound, EventSound,
// SoundScatterer) the event's file holds.
std::uint64_t count_sound_classes(const EventRecord& event);

// The event's direct audio references graded by status, with a quality label.
DirectHealth direct_audio_health(const EventRecord& event);

}  // namespace tolvaric::fmod
