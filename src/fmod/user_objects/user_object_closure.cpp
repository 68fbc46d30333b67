/*
 * Walks donor object references with an explicit stack and gathers the positions of the files that
 * have to come along. A popped id is either satisfied already, redirected to the event that
 * contains it, or looked up through find_user_object_file, which may read a file and grow the
 * index. The references of a taken file go onto the stack in turn. The caller's present_ids change
 * only when the whole walk succeeds, so successive calls build on each other's collected objects.
 */
#include "fmod/user_objects/user_object_closure.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <unordered_set>

namespace tolvaric::fmod {

namespace fs = std::filesystem;

bool target_has_entry(const fs::path& target_root, std::string_view relative_path) {
  std::error_code error;
  const auto status = fs::symlink_status(target_root / fs::path(std::string(relative_path)), error);
  if (status.type() == fs::file_type::not_found) return false;
  return true;
}

bool is_nested_event_file(const UserObjectIndex& index, const UserObjectFile& file) {
  if (file.kind != "Event") return false;
  return std::ranges::any_of(file.references, [&](const ObjectReference& reference) {
    return reference.relationship == "folder" &&
           user_object_file_path(index.root, "Event", reference.id).has_value();
  });
}

namespace {

bool may_be_taken(const UserObjectIndex& index, const UserObjectFile& file) {
  if (file.changed) return true;
  if (std::ranges::find(CLOSURE_TAKEN_BASE_KINDS, file.kind) != std::end(CLOSURE_TAKEN_BASE_KINDS))
    return true;
  return is_nested_event_file(index, file);
}

}  // namespace

UserObjectClosure collect_user_object_closure(UserObjectIndex& index,
                                              const std::vector<ObjectReference>& references,
                                              ObjectIdSet& present_ids,
                                              const fs::path& target_root) {
  std::vector<ObjectReference> stack = references;
  std::unordered_set<std::string> seen;
  std::vector<std::size_t> positions;
  std::set<std::string> missing;

  while (!stack.empty()) {
    ObjectReference reference = std::move(stack.back());
    stack.pop_back();
    std::string id = std::move(reference.id);
    if (present_ids.contains(id) || seen.contains(id) || index.inEventFileIds.contains(id))
      continue;
    // An id defined inside a donor event file is replaced by that event's id, so the whole event
    // file is looked up instead; the new id then needs its own check for being satisfied.
    if (const auto container = index.containingEventIds.find(id);
        container != index.containingEventIds.end()) {
      id = container->second;
      if (present_ids.contains(id) || seen.contains(id)) continue;
    }
    const auto found = find_user_object_file(index, id);
    if (!found) return {UserObjectClosure::Outcome::Failed, {}, {}, found.error()};
    // A miss does not end the walk, so one run gathers every relationship that fails along the
    // way. Only a read error returns at once.
    if (!*found || index.conflictingEventIds.contains(id)) {
      missing.insert(reference.relationship);
      continue;
    }
    const std::size_t position = **found;
    const UserObjectFile& file = index.files[position];
    if (!may_be_taken(index, file) || target_has_entry(target_root, file.relativePath) ||
        std::ranges::any_of(file.objectIds, [&](const std::string& object) {
          return present_ids.contains(object);
        })) {
      missing.insert(reference.relationship);
      continue;
    }
    positions.push_back(position);
    // Marks all objects of the file, not just the one asked for, so reference cycles end and the
    // file is not taken twice.
    seen.insert(file.objectIds.begin(), file.objectIds.end());
    // A file's references are copied first: the index may grow (and move its files) below.
    const std::vector<ObjectReference> next = file.references;
    stack.insert(stack.end(), next.begin(), next.end());
  }

  if (!missing.empty())
    return {UserObjectClosure::Outcome::Missing, {}, {missing.begin(), missing.end()}, {}};
  present_ids.insert(seen.begin(), seen.end());
  return {UserObjectClosure::Outcome::Collected, std::move(positions), {}, {}};
}

}  // namespace tolvaric::fmod
