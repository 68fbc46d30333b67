#pragma once
// Turning texts read from a modder's metadata (object ids, asset paths) into paths of files
// inside the project, without ever letting such a text lead outside it.

#include <filesystem>
#include <optional>
#include <string_view>

namespace tolvaric::fmod {

// Whether an id taken from metadata may become (part of) a file name: not empty, not ".", and
// without "/", "\", ":", NUL or "..". Ids of FMOD Studio projects are GUIDs in braces; anything
// else that could address another folder is treated as an id without a file. Every stage that
// puts an id into a file name asks this one test.
bool is_safe_object_file_stem(std::string_view id);

// "<folder>/<id>.xml" when the id is safe, none otherwise.
std::optional<std::filesystem::path> object_metadata_file(const std::filesystem::path& folder,
                                                          std::string_view id);

// root joined with relative when the result stays inside root: the relative path is not
// absolute, its ".." never climbs above root, and its real path (links resolved as far as the
// path exists) still lies inside the real root, compared component by component and exactly.
// None otherwise. The existence of the file itself is not tested.
std::optional<std::filesystem::path> path_inside_project(const std::filesystem::path& root,
                                                         const std::filesystem::path& relative);

}  // namespace tolvaric::fmod
