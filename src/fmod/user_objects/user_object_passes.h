#pragma once
// The plan builder's passes over the donor's object index, after the reference stage and the id
// search: which automations are cut, which object files travel with each transplanted event, what
// each created event brings, where a changed donor bus is kept, and how the references that stay
// missing are described. Passes run in this order, on the plan job's thread, one event after the
// other; each successful walk grows present_ids, so later walks see what earlier ones bring.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/plan_records/plan_records.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/user_objects/user_object_index.h"
#include "support/ordered_map.h"

namespace tolvaric::fmod {

// Transplanted event path -> the references its donor XML makes to ids the target lacks.
using MissingReferenceMap = OrderedMap<std::string, std::vector<ObjectReference>>;
// Transplanted event path -> its donor output bus, which the target lacks.
using OutputBusMap = OrderedMap<std::string, std::string>;

struct EventObjectPositions {
  std::string eventPath;
  std::vector<std::size_t> positions;  // in the index, in the order the walk took them

  bool operator==(const EventObjectPositions&) const = default;
};

struct EventMissingNames {
  std::string eventPath;
  std::vector<std::string> names;  // relationships, sorted by bytes, once each

  bool operator==(const EventMissingNames&) const = default;
};

struct UserObjectPassResults {
  // Transplanted event -> the object files to bring with it (closure first, then routing).
  OrderedMap<std::string, std::vector<std::size_t>> userObjectsByEvent;
  // Created events whose walk collected, and those whose walk found something missing, in the
  // created events' order.
  std::vector<EventObjectPositions> createdEventObjects;
  std::vector<EventMissingNames> createdEventsMissing;
  // Transplanted events that cannot be migrated whole -> texts describing what they lack, sorted.
  OrderedMap<std::string, std::vector<std::string>> missingDescriptionsByEvent;
  // Transplanted event -> the names of the presets whose automation is cut, sorted.
  OrderedMap<std::string, std::vector<std::string>> automationLeftOutByEvent;
  // For the apply's transplant options.
  std::set<std::string> leftOutAutomators;
  std::vector<std::string> donorRoutingEvents;
  // "moved" and "kept_routing" entries, in the order they were met.
  std::vector<LeftBehindItem> leftBehind;
};

// The ids of donor events whose path the target has under another id, in donor order.
void find_conflicting_event_ids(UserObjectIndex& index, const ProjectInventory& target,
                                const ProjectInventory& donor);

// An "automator" reference whose defining file the target has at the same place is dropped: the
// automation on it is cut instead (leftOutAutomators, and the file's name, or its relative path
// when it has none, listed for the event). Events left without references leave the map. Events
// in byte order of their paths; a lookup error ends the pass.
[[nodiscard]] std::expected<void, std::string> leave_out_present_automators(
    UserObjectIndex& index, MissingReferenceMap& missing_references,
    const std::filesystem::path& target_root, UserObjectPassResults& results);

// One closure per event of the map, in byte order of the paths: a collected event leaves the map
// with its positions in userObjectsByEvent; a missing one stays. CANCELLED_ERROR is checked at
// the start of each event; a failed walk ends the pass with its error.
[[nodiscard]] std::expected<void, std::string> collect_transplanted_event_objects(
    UserObjectIndex& index, MissingReferenceMap& missing_references, ObjectIdSet& present_ids,
    const std::filesystem::path& target_root, const CancelFlag& cancel,
    UserObjectPassResults& results);

// Per created event, in order: an id the migrated project already has is a target event under
// another path ("moved" when the target has the donor's file too, nothing otherwise); else the
// walk from the event itself decides between createdEventObjects and createdEventsMissing.
[[nodiscard]] std::expected<void, std::string> collect_created_event_objects(
    UserObjectIndex& index, const std::vector<std::string>& created_events,
    const ProjectInventory& donor, ObjectIdSet& present_ids,
    const std::filesystem::path& target_root, const CancelFlag& cancel,
    UserObjectPassResults& results);

// For the events no longer missing anything whose output bus the target lacks, in byte order of
// their paths: a bus the user changed and the target does not have is brought with the event
// (donorRoutingEvents) when its walk collects, else the event keeps the target's routing and
// leaves a "kept_routing" entry naming what is missing. Unchanged or target-held buses: nothing.
[[nodiscard]] std::expected<void, std::string> collect_donor_routing(
    UserObjectIndex& index, const MissingReferenceMap& missing_references,
    const OutputBusMap& output_bus_by_event, const ProjectInventory& donor,
    ObjectIdSet& present_ids, const std::filesystem::path& target_root, const CancelFlag& cancel,
    UserObjectPassResults& results);

// For every event still missing something: one text per reference, the relationship followed by
// the found object's name in double quotes (with an index and a named file) or the relationship
// alone; sorted by bytes, once each. Events in byte order of their paths.
[[nodiscard]] std::expected<void, std::string> describe_missing_references(
    UserObjectIndex* index, const MissingReferenceMap& missing_references,
    UserObjectPassResults& results);

struct UserObjectPassInput {
  const ProjectInventory* target = nullptr;
  const ProjectInventory* donor = nullptr;
  std::filesystem::path targetRoot;
  const std::vector<std::string>* createdEvents = nullptr;  // sorted by bytes
  const CancelFlag* cancel = nullptr;
};

// All passes in order. Without an index only the descriptions run (relationships alone), and
// present_ids may be null; with one, present_ids holds the target's ids and grows with every
// collected walk. missing_references is left holding the events that cannot be migrated whole.
[[nodiscard]] std::expected<UserObjectPassResults, std::string> run_user_object_passes(
    UserObjectIndex* index, MissingReferenceMap& missing_references,
    const OutputBusMap& output_bus_by_event, ObjectIdSet* present_ids,
    const UserObjectPassInput& input);

}  // namespace tolvaric::fmod
