/*
 * Decides, in a fixed series of passes, which donor objects travel with each migrated event and
 * what is reported as left behind. The passes share the index, the missing-reference map and the
 * set of present ids: an event whose references are all satisfied leaves the map, and the ids its
 * closure took count as present for the events after it. Paths taken from the maps are visited in
 * byte order, so shared objects are split the same way each time. Whatever is still in the map at
 * the end is turned into descriptions. An error or a cancel ends the run at once.
 */
#include "fmod/user_objects/user_object_passes.h"

#include <algorithm>
#include <system_error>

#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/user_object_file.h"
#include "fmod/user_objects/left_behind_entry.h"
#include "fmod/user_objects/user_object_closure.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

namespace {

// Copies the keys, so a pass may erase entries while it loops, and the order does not depend on
// the map's own.
template <class Map>
std::vector<std::string> keys_in_byte_order(const Map& map) {
  std::vector<std::string> keys;
  keys.reserve(map.size());
  for (const auto& [key, value] : map)
    keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> sorted_once(const std::set<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// The target's file of a donor event: a regular file, reached without leaving the target.
bool target_has_regular_file(const fs::path& target_root, std::string_view relative) {
  // A path that does not resolve inside the target, or a status that cannot be read, counts as no
  // file; target_has_entry takes an unreadable status the other way.
  const auto inside = resolve_project_path(target_root, relative);
  std::error_code error;
  return inside && fs::is_regular_file(*inside, error);
}

}  // namespace

// Has to run before the closures, which refuse an event whose id is noted here. The same path with
// the same id in both projects is no conflict.
void find_conflicting_event_ids(UserObjectIndex& index, const ProjectInventory& target,
                                const ProjectInventory& donor) {
  for (const auto& [path, event] : donor.events) {
    const auto other = target.events.find(path);
    if (other != target.events.end() && other->second.id != event.id)
      index.conflictingEventIds.insert(event.id);
  }
}

// Drops automator references whose donor file has its path already occupied in the target. The
// closure treats such a file as one it may not take, so a reference left in could make the whole
// event count as missing. An automator whose donor file is not found is kept for the later passes.
std::expected<void, std::string> leave_out_present_automators(
    UserObjectIndex& index, MissingReferenceMap& missing_references, const fs::path& target_root,
    UserObjectPassResults& results) {
  for (const std::string& path : keys_in_byte_order(missing_references)) {
    std::vector<ObjectReference> references = std::move(missing_references.at(path));
    std::vector<ObjectReference> kept;
    std::set<std::string> names;
    for (ObjectReference& reference : references) {
      if (reference.relationship == "automator") {
        auto found = find_user_object_file(index, reference.id);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found) {
          // Valid only until the next lookup, which may grow files and move its elements.
          const UserObjectFile& file = index.files[**found];
          if (target_has_entry(target_root, file.relativePath)) {
            results.leftOutAutomators.insert(reference.id);
            names.insert(file.name.empty() ? file.relativePath : file.name);
            continue;
          }
        }
      }
      kept.push_back(std::move(reference));
    }
    if (!names.empty()) results.automationLeftOutByEvent[path] = sorted_once(names);
    // An event with nothing left is removed rather than kept with an empty list, because
    // collect_donor_routing skips every event that is in the map.
    if (kept.empty()) {
      missing_references.erase(path);
    } else {
      missing_references[path] = std::move(kept);
    }
  }
  return {};
}

// Runs one closure for each event still in the map. When two events need the same object, the
// first in byte order gets its position, and the second event's list leaves it out, as the id is
// present by then.
std::expected<void, std::string> collect_transplanted_event_objects(
    UserObjectIndex& index, MissingReferenceMap& missing_references, ObjectIdSet& present_ids,
    const fs::path& target_root, const CancelFlag& cancel, UserObjectPassResults& results) {
  for (const std::string& path : keys_in_byte_order(missing_references)) {
    if (auto running = check_cancelled(cancel); !running) return running;
    UserObjectClosure closure =
        collect_user_object_closure(index, missing_references.at(path), present_ids, target_root);
    switch (closure.outcome) {
      case UserObjectClosure::Outcome::Failed:
        return std::unexpected(std::move(closure.error));
      // The entry stays in the map, so collect_donor_routing passes the event over and
      // describe_missing_references explains it.
      case UserObjectClosure::Outcome::Missing:
        break;
      case UserObjectClosure::Outcome::Collected:
        missing_references.erase(path);
        results.userObjectsByEvent[path] = std::move(closure.positions);
        break;
    }
  }
  return {};
}

namespace {

// An event's file is normally named by the event's id, which is how the closure finds it. A file
// named otherwise (a name the file system holds as bytes that are not UTF-8, for instance) is
// still the event's own file: it is taken into the index under the event's id when it holds
// that event first.
[[nodiscard]] std::expected<void, std::string> index_own_event_file(UserObjectIndex& index,
                                                                    const EventRecord& event) {
  if (index.byId.contains(event.id)) return {};
  const auto file = resolve_project_path(index.root, event.file);
  // Not an error: the closure that follows does its own lookup and reports the event as missing if
  // that finds nothing either.
  if (!file) return {};
  auto read = read_user_object_file(index.root, "Event", *file, index.baseline);
  if (!read) return std::unexpected(std::move(read.error()));
  if (*read && !(*read)->objectIds.empty() && (*read)->objectIds.front() == event.id) {
    add_user_object_file(index, std::move(**read));
  }
  return {};
}

}  // namespace

// Follows the order of created_events, not byte order. Each path must be in donor.events, as at()
// throws otherwise.
std::expected<void, std::string> collect_created_event_objects(
    UserObjectIndex& index, const std::vector<std::string>& created_events,
    const ProjectInventory& donor, ObjectIdSet& present_ids, const fs::path& target_root,
    const CancelFlag& cancel, UserObjectPassResults& results) {
  for (const std::string& path : created_events) {
    if (auto running = check_cancelled(cancel); !running) return running;
    const EventRecord& event = donor.events.at(path);
    // The event's id is present already, so nothing is brought. It is reported as moved only if
    // the target also has a regular file at the donor's file path; otherwise it is passed over
    // without an entry.
    if (present_ids.contains(event.id)) {
      if (target_has_regular_file(target_root, event.file))
        results.leftBehind.push_back(left_behind_event_entry(event, LeftBehindReason::Moved, {}));
      continue;
    }
    if (auto indexed = index_own_event_file(index, event); !indexed) return indexed;
    // The walk starts from the event itself, so an event file that may not be taken shows up as
    // the missing relationship "event".
    UserObjectClosure closure =
        collect_user_object_closure(index, {{"event", event.id}}, present_ids, target_root);
    switch (closure.outcome) {
      case UserObjectClosure::Outcome::Failed:
        return std::unexpected(std::move(closure.error));
      case UserObjectClosure::Outcome::Missing:
        results.createdEventsMissing.push_back({path, std::move(closure.missing)});
        break;
      case UserObjectClosure::Outcome::Collected:
        results.createdEventObjects.push_back({path, std::move(closure.positions)});
        break;
    }
  }
  return {};
}

// Brings the donor's output bus along for events that have no unresolved references. A bus whose
// donor file is not found, is unchanged, or has its path occupied in the target is left alone,
// without an entry in the results.
std::expected<void, std::string> collect_donor_routing(
    UserObjectIndex& index, const MissingReferenceMap& missing_references,
    const OutputBusMap& output_bus_by_event, const ProjectInventory& donor,
    ObjectIdSet& present_ids, const fs::path& target_root, const CancelFlag& cancel,
    UserObjectPassResults& results) {
  for (const std::string& path : keys_in_byte_order(output_bus_by_event)) {
    if (missing_references.contains(path)) continue;
    if (auto running = check_cancelled(cancel); !running) return running;
    const std::string& bus = output_bus_by_event.at(path);
    auto found = find_user_object_file(index, bus);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!*found) continue;
    {
      // The inner block ends this reference before the closure runs, which may grow files and move
      // its elements.
      const UserObjectFile& file = index.files[**found];
      // The event simply takes the target's routing.
      if (!file.changed || target_has_entry(target_root, file.relativePath)) continue;
    }
    UserObjectClosure closure =
        collect_user_object_closure(index, {{"output", bus}}, present_ids, target_root);
    switch (closure.outcome) {
      case UserObjectClosure::Outcome::Failed:
        return std::unexpected(std::move(closure.error));
      case UserObjectClosure::Outcome::Missing:
        results.leftBehind.push_back(left_behind_event_entry(
            donor.events.at(path), LeftBehindReason::KeptRouting, closure.missing));
        break;
      case UserObjectClosure::Outcome::Collected: {
        // Reached even when the closure took nothing: if two events share a changed bus, the first
        // brings its file and the second finds the id present, yet both are listed here.
        results.donorRoutingEvents.push_back(path);
        auto& positions = results.userObjectsByEvent[path];
        // Appended, not assigned, because collect_transplanted_event_objects may already have
        // stored positions for this event.
        positions.insert(positions.end(), closure.positions.begin(), closure.positions.end());
        break;
      }
    }
  }
  return {};
}

// A reference reads as its relationship, followed by the donor object's name in quotes when one is
// known, for instance output "Music". Equal texts within one event are merged. Without an index
// only the relationships are given.
std::expected<void, std::string> describe_missing_references(
    UserObjectIndex* index, const MissingReferenceMap& missing_references,
    UserObjectPassResults& results) {
  for (const std::string& path : keys_in_byte_order(missing_references)) {
    std::set<std::string> texts;
    for (const ObjectReference& reference : missing_references.at(path)) {
      std::string text = reference.relationship;
      if (index) {
        auto found = find_user_object_file(*index, reference.id);
        if (!found) return std::unexpected(std::move(found.error()));
        if (*found && !index->files[**found].name.empty())
          text += " \"" + index->files[**found].name + "\"";
      }
      texts.insert(std::move(text));
    }
    results.missingDescriptionsByEvent[path] = sorted_once(texts);
  }
  return {};
}

// When index is set, present_ids and the input's target, donor and cancel pointers must be set
// too; without an index only the descriptions are made and none of these is used. createdEvents
// may be null. A failure drops the partial results, but changes already made to the index,
// missing_references and present_ids remain.
std::expected<UserObjectPassResults, std::string> run_user_object_passes(
    UserObjectIndex* index, MissingReferenceMap& missing_references,
    const OutputBusMap& output_bus_by_event, ObjectIdSet* present_ids,
    const UserObjectPassInput& input) {
  UserObjectPassResults results;
  if (index) {
    find_conflicting_event_ids(*index, *input.target, *input.donor);
    // Each step runs only if the one before it succeeded. Automators go first so that they cannot
    // hold up a closure, and routing goes last so that it sees which events the earlier passes
    // took out of the map.
    auto step = leave_out_present_automators(*index, missing_references, input.targetRoot, results);
    if (step)
      step = collect_transplanted_event_objects(*index, missing_references, *present_ids,
                                                input.targetRoot, *input.cancel, results);
    if (step && input.createdEvents)
      step = collect_created_event_objects(*index, *input.createdEvents, *input.donor, *present_ids,
                                           input.targetRoot, *input.cancel, results);
    if (step)
      step = collect_donor_routing(*index, missing_references, output_bus_by_event, *input.donor,
                                   *present_ids, input.targetRoot, *input.cancel, results);
    if (!step) return std::unexpected(std::move(step.error()));
  }
  auto described = describe_missing_references(index, missing_references, results);
  if (!described) return std::unexpected(std::move(described.error()));
  return results;
}

}  // namespace tolvaric::fmod
