#include "fmod/project_files/object_ids.h"

#include <algorithm>
#include <vector>

#include "fmod/mod/pool.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/xml/xml_object.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

namespace {

bool is_stem_id_folder(std::string_view name) {
  return std::ranges::find(STEM_ID_FOLDERS, name) != STEM_ID_FOLDERS.end();
}

void add_object_ids(std::string_view text, ObjectIdSet& ids) {
  for (const auto& object : parse_objects(text))
    ids.emplace(object.id);
}

std::expected<void, std::string> collect_folder_ids(const fs::path& folder,
                                                    std::string_view folder_name,
                                                    ObjectIdSet& ids) {
  // Only the ".xml" names are wanted, in no order (the set is the same whatever the order), and
  // only their kinds: the AudioFile folder holds tens of thousands of names, and the callers wait
  // on the listing.
  auto listing = list_directory_kinds_matching(
      folder, [](std::string_view name) { return has_xml_extension(name); });
  if (!listing) return std::unexpected(std::move(listing.error()));
  if (is_stem_id_folder(folder_name)) {
    for (const auto& entry : *listing) {
      if (entry.readable()) ids.emplace(entry.name.substr(0, entry.name.size() - 4));
    }
    return {};
  }
  // In the listing's usual order, so that the first failed read is the same on every file system.
  std::sort(listing->begin(), listing->end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
    return directory_name_is_less(a.name, b.name);
  });
  std::vector<fs::path> to_read;
  for (const auto& entry : *listing) {
    // Only a name is taken through a link; reading through one could reach outside the project.
    if (entry.readable() && !entry.is_link) to_read.push_back(folder / entry.name);
  }
  if (to_read.empty()) return {};
  // Each worker reads and parses its file and hands back only the ids: the parse is most of the
  // work, and a folder's texts never need to be held all at once.
  const auto found = parallel_map(
      to_read, DEFAULT_POOL_WORKERS, PoolProgress{},
      [](const fs::path& path) -> std::expected<std::vector<std::string>, std::string> {
        auto text = read_text_lossy(path);
        if (!text) return std::unexpected(text.error());
        std::vector<std::string> file_ids;
        for (const auto& object : parse_objects(*text))
          file_ids.emplace_back(object.id);
        return file_ids;
      });
  for (const auto& file_ids : found) {
    if (!file_ids) return std::unexpected(file_ids.error());
  }
  for (const auto& file_ids : found) {
    for (const std::string& id : *file_ids)
      ids.insert(id);
  }
  return {};
}

}  // namespace

std::expected<ObjectIdSet, std::string> collect_project_object_ids(const fs::path& project,
                                                                   const CancelFlag& cancel) {
  ObjectIdSet ids;
  const fs::path metadata = project / "Metadata";
  auto listing = list_directory(metadata);
  if (!listing) return ids;
  for (const auto& entry : *listing) {
    if (!entry.readable()) continue;
    if (auto live = check_cancelled(cancel); !live) return std::unexpected(live.error());
    if (entry.is_link) continue;
    if (entry.is_directory()) {
      if (auto done = collect_folder_ids(metadata / entry.name, entry.name, ids); !done) {
        return std::unexpected(done.error());
      }
    } else if (has_xml_extension(entry.name)) {
      auto text = read_text_lossy(metadata / entry.name);
      if (!text) return std::unexpected(text.error());
      add_object_ids(*text, ids);
    }
  }
  return ids;
}

}  // namespace tolvaric::fmod
