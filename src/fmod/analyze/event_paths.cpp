/*
 * Turns folder ids, bank ids and class counts into the texts an event record shows. The functions
 * keep no state between calls and only read the maps they are given, except that add_count changes
 * its map. An id that cannot be resolved yields a marker or the id itself instead of an error, so
 * callers have no failure to handle.
 */
#include "fmod/analyze/event_paths.h"

#include <ranges>
#include <unordered_set>

namespace tolvaric::fmod {

std::vector<std::string_view> non_empty_parts(std::initializer_list<std::string_view> parts) {
  std::vector<std::string_view> out;
  for (std::string_view part : parts) {
    // The views borrow the caller's text, so the result must not outlive it.
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

std::string join_folder_path(std::string_view parent, std::string_view name) {
  std::string out;
  for (std::string_view part : non_empty_parts({parent, name})) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

std::string resolve_folder_path(const std::optional<std::string>& id, const FolderNodeMap& folders,
                                const FolderNodeMap& events) {
  // Walked iteratively: a project may hold a folder chain far deeper than a thread's stack allows
  // for recursion. Names are gathered leaf first and joined root first.
  std::vector<std::string_view> names;
  // Holds views of the id argument and of the parentId texts in both maps, which stay unchanged
  // during the walk.
  std::unordered_set<std::string_view> visited;
  std::string top;
  const std::string* current = id ? &*id : nullptr;
  while (current != nullptr && !current->empty()) {
    // Tested before the lookup, so a loop ends at its first repeated id. With a and b as each
    // other's parents, starting at a gives "<cycle:a>/B/A", where A and B are their names.
    if (!visited.insert(*current).second) {
      top = "<cycle:" + *current + ">";
      break;
    }
    const FolderNode* node = nullptr;
    if (auto it = folders.find(*current); it != folders.end()) {
      node = &it->second;
    } else if (auto ev = events.find(*current); ev != events.end()) {
      node = &ev->second;
    }
    if (node == nullptr) {
      top = "<missing:" + *current + ">";
      break;
    }
    names.push_back(node->name);
    current = node->parentId ? &*node->parentId : nullptr;
  }
  // Appending in place is join_folder_path applied root first, without copying the path per level.
  std::string path = std::move(top);
  // A marker in top stands for the unreachable root side, so it leads the path.
  for (const auto& name : std::ranges::reverse_view(names)) {
    if (name.empty()) continue;
    if (!path.empty()) path += '/';
    path += name;
  }
  return path;
}

std::vector<std::string> resolve_bank_names(
    const std::vector<std::string>& banks, const OrderedMap<std::string, std::string>& bank_names) {
  std::vector<std::string> names;
  names.reserve(banks.size());
  for (const auto& bank : banks) {
    auto it = bank_names.find(bank);
    names.push_back(it == bank_names.end() || it->second.empty() ? bank : it->second);
  }
  return names;
}

std::string event_sound_signature(const CountMap& class_counts) {
  static constexpr std::string_view SOUND_CLASSES[] = {
      "EventSound", "MultiSound", "ProgrammerSound", "SingleSound", "SoundScatterer"};
  std::string signature;
  for (std::string_view cls : SOUND_CLASSES) {
    auto it = class_counts.find(std::string(cls));
    // A key with count 0 is treated like an absent one.
    if (it == class_counts.end() || it->second == 0) continue;
    if (!signature.empty()) signature += ',';
    signature += cls;
    signature += ':';
    signature += std::to_string(it->second);
  }
  return signature.empty() ? "no_sound_modules" : signature;
}

void add_count(CountMap& counts, std::string_view key, std::uint64_t n) {
  // A new key starts at 0, so one addition serves both cases; adding 0 still creates the key.
  auto [it, inserted] = counts.try_emplace(std::string(key), 0);
  it.value() += n;
}

}  // namespace tolvaric::fmod
