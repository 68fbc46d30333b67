#pragma once
// The left-behind record of a donor event that the migrated project will not carry as the user
// made it.

#include "fmod/analyze/inventory.h"
#include "fmod/plan_records/plan_records.h"

#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// kind "Event", name the event path, relativePath the event's file, the given reason, the
// texts as detail, canReplace false.
LeftBehindItem left_behind_event_entry(const EventRecord& event, LeftBehindReason reason,
                                       const std::vector<std::string>& texts);

}  // namespace tolvaric::fmod
