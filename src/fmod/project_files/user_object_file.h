#pragma once
// One metadata file of the user's own objects, read into the record the plan's user-object steps
// work with.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/object_references.h"

namespace tolvaric::fmod {

struct UserObjectFile {
  std::string relativePath;  // "Metadata/<kind>/<file name>"
  std::string kind;          // the metadata folder name
  std::string name;          // "name" property of the first object; empty when it has none
  std::vector<std::string> objectIds;       // every object of the file, in document order
  std::vector<ObjectReference> references;  // to objects outside the file, routing included
  // Only for kind "AudioFile": "Assets/<asset path>" when that file exists inside the project.
  std::optional<std::string> assetPath;
  bool changed = false;  // the file's time lies outside the baseline's change window

  bool operator==(const UserObjectFile&) const = default;
};

// Reads <file> of the metadata folder <kind> of <project>. No result when the file is gone or holds
// no object; "<file>: <system's error>" when it exists but cannot be read. Only the baseline's
// timeMs and spanMs are used.
[[nodiscard]] std::expected<std::optional<UserObjectFile>, std::string> read_user_object_file(
    const std::filesystem::path& project, std::string_view kind, const std::filesystem::path& file,
    const DateBaseline& baseline);

}  // namespace tolvaric::fmod
