/*
 * Builds the left-behind record of an event from its path and file, always marked as not
 * replaceable.
 */
#include "fmod/user_objects/left_behind_entry.h"

namespace tolvaric::fmod {

LeftBehindItem left_behind_event_entry(const EventRecord& event, LeftBehindReason reason,
                                       const std::vector<std::string>& texts) {
  return LeftBehindItem{"Event", event.path, event.file, reason, texts, false};
}

}  // namespace tolvaric::fmod
