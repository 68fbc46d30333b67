#include "fmod/project_files/user_object_file.h"

#include "fmod/mod/paths.h"
#include "fmod/project_files/file_times.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

namespace {

// The asset of an AudioFile object, as a project-relative text, when that file exists inside the
// project. The property comes from the modder's file, so a path that leaves the project (by ".."
// or through a link) counts as absent.
std::optional<std::string> existing_asset_path(const fs::path& project,
                                               const std::vector<XmlObject>& objects) {
  for (const auto& object : objects) {
    if (object.class_name != "AudioFile") continue;
    const std::string value = read_property_value(object.body, "assetPath");
    if (value.empty()) return std::nullopt;
    std::string relative = to_forward_slashes(value);
    relative.erase(0, relative.find_first_not_of('/'));
    relative.insert(0, "Assets/");
    const auto inside = resolve_project_path(project, relative);
    if (!inside || !file_metadata(*inside)) return std::nullopt;
    return relative;
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::optional<UserObjectFile>, std::string> read_user_object_file(
    const fs::path& project, std::string_view kind, const fs::path& file,
    const DateBaseline& baseline) {
  const auto metadata = file_metadata(file);
  if (!metadata) return std::nullopt;
  auto text = read_text_lossy(file);
  if (!text) return std::unexpected(path_to_string(file) + ": " + text.error());
  const auto objects = parse_objects(*text);
  if (objects.empty()) return std::nullopt;

  UserObjectFile record;
  const std::string file_name = file.filename().native();
  if (kind == "AudioFile") record.assetPath = existing_asset_path(project, objects);
  record.relativePath = "Metadata/" + std::string(kind) + "/" + file_name;
  record.kind = std::string(kind);
  record.name = read_property_value(objects.front().body, "name");
  record.objectIds.reserve(objects.size());
  for (const auto& object : objects)
    record.objectIds.emplace_back(object.id);
  record.references = collect_external_references(*text, false);
  record.changed = is_outside_change_window(modified_time_ms(*metadata), baseline);
  return record;
}

}  // namespace tolvaric::fmod
