/*
 * Maps object ids to donor files and fills that map on demand. find_user_object_file answers from
 * byId, then from the remembered misses, and only then probes the disk through
 * user_object_file_path, adding what it reads with add_user_object_file. Adding may move the
 * elements of files, so a caller must hold a position, not a reference, across a lookup.
 */
#include "fmod/user_objects/user_object_index.h"

#include <algorithm>
#include <system_error>

#include "fmod/project_files/project_paths.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

std::size_t add_user_object_file(UserObjectIndex& index, UserObjectFile file) {
  const std::size_t position = index.files.size();
  // An existing entry is kept, so when two files define the same id, the one added first stays the
  // answer.
  for (const auto& id : file.objectIds)
    index.byId.try_emplace(id, position);
  index.files.push_back(std::move(file));
  return position;
}

std::optional<fs::path> user_object_file_path(const fs::path& root, std::string_view kind,
                                              std::string_view id) {
  // The id comes from a modder's file: it must not be able to name anything but a file of the
  // kind's folder.
  if (!is_safe_object_file_stem(id)) return std::nullopt;
  const auto relative = object_metadata_file(fs::path("Metadata") / std::string(kind), id);
  if (!relative) return std::nullopt;
  const auto inside = resolve_project_path(root, relative->native());
  if (!inside) return std::nullopt;
  std::error_code error;
  if (!fs::is_regular_file(*inside, error)) return std::nullopt;
  return *inside;
}

std::expected<std::optional<std::size_t>, std::string> find_user_object_file(UserObjectIndex& index,
                                                                             std::string_view id) {
  const std::string key(id);
  // Asked before missingIds, so an id once looked up in vain is still found after its file has
  // been added another way.
  if (const auto found = index.byId.find(key); found != index.byId.end()) return found->second;
  if (index.missingIds.contains(key)) return std::nullopt;
  if (!is_safe_object_file_stem(id)) return std::nullopt;
  for (const std::string_view kind : ID_NAMED_OBJECT_KINDS) {
    const auto path = user_object_file_path(index.root, kind, id);
    if (!path) continue;
    auto file = read_user_object_file(index.root, kind, *path, index.baseline);
    // The id is not noted as missing here, so a later lookup tries the file again.
    if (!file) return std::unexpected(std::move(file.error()));
    // A file that is named by the id but holds another object first does not count, and the next
    // kind is tried.
    if (!*file || (*file)->objectIds.empty() || (*file)->objectIds.front() != key) continue;
    return add_user_object_file(index, std::move(**file));
  }
  index.missingIds.insert(key);
  return std::nullopt;
}

// The match is exact, case included. A kind listed here but not in ID_NAMED_OBJECT_KINDS, such as
// Bank, is not probed on disk by find_user_object_file; its objects are found only once their file
// is in the index.
bool is_user_object_kind(std::string_view kind) {
  static constexpr std::string_view kinds[] = {"VCA",
                                               "Bank",
                                               "Group",
                                               "Event",
                                               "Asset",
                                               "Return",
                                               "AudioFile",
                                               "BankFolder",
                                               "EventFolder",
                                               "EffectPreset",
                                               "ParameterPreset",
                                               "EncodingSetting",
                                               "EffectPresetFolder",
                                               "ParameterPresetFolder"};
  return std::ranges::find(kinds, kind) != std::end(kinds);
}

}  // namespace tolvaric::fmod
