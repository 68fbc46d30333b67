#pragma once
// The donor's object files that the plan may bring along with a migrated event: filled by the
// donor object scan, grown on demand by id lookups, and consulted by the closure walks.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/user_object_file.h"

namespace tolvaric::fmod {

struct UserObjectIndex {
  std::filesystem::path root;  // the donor project folder
  // A file keeps its position for the life of the index.
  std::vector<UserObjectFile> files;
  // Every object id of every file, to the first added file that defines it.
  std::unordered_map<std::string, std::size_t> byId;
  // Ids already looked up on disk in vain.
  std::unordered_set<std::string> missingIds;
  // Ids the event-file search treats as present in the migrated project.
  std::unordered_set<std::string> inEventFileIds;
  // Ids defined inside a donor event file the target lacks, to that event's id.
  std::unordered_map<std::string, std::string> containingEventIds;
  // Ids of donor events whose path the target has under another id.
  std::unordered_set<std::string> conflictingEventIds;
  // Handed to read_user_object_file for the files read on demand.
  DateBaseline baseline;
};

// The kinds whose file an id names directly, in the order a lookup tries them.
inline constexpr std::string_view ID_NAMED_OBJECT_KINDS[] = {"Event", "AudioFile", "Asset",
                                                             "EncodingSetting"};

// Appends the file; its ids not yet known map to its position. Returns that position.
std::size_t add_user_object_file(UserObjectIndex& index, UserObjectFile file);

// root + "Metadata/<kind>/<id>.xml" when the id may name a file, that path stays inside the
// project (a link leading out of it counts as no file) and it is a regular file; none otherwise.
std::optional<std::filesystem::path> user_object_file_path(const std::filesystem::path& root,
                                                           std::string_view kind,
                                                           std::string_view id);

// The position of the file defining the id: known already, or read from the first of the
// id-named kinds whose file's first object carries that id. None when no such file exists (an id
// that cannot name a file is never looked up); the read error of a file that exists but cannot
// be read.
[[nodiscard]] std::expected<std::optional<std::size_t>, std::string> find_user_object_file(
    UserObjectIndex& index, std::string_view id);

// Whether a changed donor object file of this metadata folder may be brought on its own.
bool is_user_object_kind(std::string_view kind);

}  // namespace tolvaric::fmod
