#pragma once
// How an event gets its path, folder text, bank names and sound signature from the folder, event
// and bank maps that the project reader builds.

#include "fmod/analyze/inventory.h"
#include "support/ordered_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tolvaric::fmod {

// A folder (or an event, which can parent nested events): its name and its parent's id.
struct FolderNode {
  std::string name;
  std::optional<std::string> parentId;
};

using FolderNodeMap = std::unordered_map<std::string, FolderNode>;

// The non-empty texts of the list.
std::vector<std::string_view> non_empty_parts(std::initializer_list<std::string_view> parts);

// The non-empty texts of [parent, name] joined with "/".
std::string join_folder_path(std::string_view parent, std::string_view name);

// The folder path of an id: its ancestors' names joined with "/", looking the id up among the
// folders first and the events second. An id found in neither map becomes "<missing:ID>", and a
// chain that comes back to an id already visited ends in "<cycle:ID>". An absent or empty id gives
// "".
std::string resolve_folder_path(const std::optional<std::string>& id, const FolderNodeMap& folders,
                                const FolderNodeMap& events);

// One name per bank id: the bank's name, or the id itself when no bank of that id was read or its
// name is empty.
std::vector<std::string> resolve_bank_names(const std::vector<std::string>& banks,
                                            const OrderedMap<std::string, std::string>& bank_names);

// "EventSound:1,SingleSound:3" over the sound module classes the event holds, in a fixed class
// order; "no_sound_modules" when it holds none.
std::string event_sound_signature(const CountMap& class_counts);

// Adds n under key, which enters at the end of the map when it is new.
void add_count(CountMap& counts, std::string_view key, std::uint64_t n);

}  // namespace tolvaric::fmod
