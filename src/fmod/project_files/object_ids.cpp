#include "fmod/project_files/object_ids.h"

#include <algorithm>
#include <optional>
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

// Takes a folder's ids: a stem folder's from its names, any other folder's files are added to
// `to_read`, in the listing's usual order.
[[nodiscard]] std::expected<void, std::string> collect_folder_ids(const fs::path& folder,
                                                                  std::string_view folder_name,
                                                                  ObjectIdSet& ids,
                                                                  std::vector<fs::path>& to_read) {
  if (is_stem_id_folder(folder_name)) {
    // Only the ".xml" names are wanted, in no order (the set is the same whatever the order), and
    // only their kinds: the AudioFile folder holds tens of thousands of names, and the callers
    // wait on the listing.
    auto listing = list_directory_kinds_matching(
        folder, [](std::string_view name) { return has_xml_extension(name); });
    if (!listing) return std::unexpected(std::move(listing.error()));
    for (const auto& entry : *listing) {
      if (entry.readable()) ids.emplace(entry.name.substr(0, entry.name.size() - 4));
    }
    return {};
  }
  // In the listing's order, so that the first failed read is the same on every file system.
  auto listing = list_directory_kinds(folder);
  if (!listing) return std::unexpected(std::move(listing.error()));
  for (const auto& entry : *listing) {
    // Only a name is taken through a link; reading through one could reach outside the project.
    if (entry.readable() && has_xml_extension(entry.name) && !entry.is_link) {
      to_read.push_back(folder / entry.name);
    }
  }
  return {};
}

// Reads the files and adds their objects' ids; the first failure in the files' order ends it.
[[nodiscard]] std::expected<void, std::string> add_file_ids(const std::vector<fs::path>& to_read,
                                                            const CancelFlag& cancel,
                                                            ObjectIdSet& ids) {
  if (to_read.empty()) return {};
  // Each worker reads and parses its file and hands back only the ids: the parse is most of the
  // work, and the texts never need to be held all at once.
  const auto found = parallel_map(
      to_read, DEFAULT_POOL_WORKERS, PoolProgress{},
      [&](const fs::path& path) -> std::expected<std::vector<std::string>, std::string> {
        if (auto live = check_cancelled(cancel); !live) return std::unexpected(live.error());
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
  // The files are read together once every folder is listed, in the order the walk met them: a
  // pool call per folder cost more in threads than most folders' few files take to read.
  std::vector<fs::path> to_read;
  std::optional<std::string> listing_failure;
  for (const auto& entry : *listing) {
    if (!entry.readable()) continue;
    if (auto live = check_cancelled(cancel); !live) return std::unexpected(live.error());
    if (entry.is_link) continue;
    if (entry.is_directory()) {
      if (auto listed = collect_folder_ids(metadata / entry.name, entry.name, ids, to_read);
          !listed) {
        // Nothing after this folder is taken; a failed read of a file before it comes first.
        listing_failure = std::move(listed.error());
        break;
      }
    } else if (has_xml_extension(entry.name)) {
      to_read.push_back(metadata / entry.name);
    }
  }
  if (auto read = add_file_ids(to_read, cancel, ids); !read) return std::unexpected(read.error());
  if (listing_failure) return std::unexpected(std::move(*listing_failure));
  return ids;
}

}  // namespace tolvaric::fmod
