#include "fmod/analyze/file_walk.h"

#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <dirent.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace tolvaric::fmod {

namespace {

using Listing = std::expected<std::vector<DirectoryEntry>, std::string>;
using Listings = std::unordered_map<std::string, Listing>;

// Every folder of the tree listed ahead, a level at a time, the folders of a level side by side on
// the pool: a listing is one system query per entry, and a walk in one thread spent most of its
// time waiting on them. The walk itself stays in one thread and in listing order, taking each
// folder's listing from here (or listing it then, when it is missing here).
Listing list_for_walk(const std::filesystem::path& folder, WalkNeeds needs) {
  return needs == WalkNeeds::KindsOnly ? list_directory_kinds(folder)
                                       : list_directory_for_walk(folder);
}

Listings list_tree(const std::filesystem::path& root, WalkNeeds needs, const CancelFlag& cancel) {
  Listings listings;
  std::vector<std::filesystem::path> level{root};
  while (!level.empty() && !cancel.load()) {
    // A level of one folder (the top, and the whole of most AudioTable source folders) has
    // nothing to list beside it, and a worker started for it costs more than the listing.
    std::vector<Listing> listed;
    if (level.size() == 1) {
      listed.push_back(list_for_walk(level.front(), needs));
    } else {
      listed = parallel_map(
          level, DEFAULT_POOL_WORKERS, {},
          [needs](const std::filesystem::path& folder) { return list_for_walk(folder, needs); });
    }
    std::vector<std::filesystem::path> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (listed[i]) {
        for (const DirectoryEntry& entry : *listed[i]) {
          if (entry.readable() && !entry.is_link && entry.is_directory()) {
            next.push_back(level[i] / entry.name);
          }
        }
      }
      listings.emplace(level[i].native(), std::move(listed[i]));
    }
    level = std::move(next);
  }
  return listings;
}

[[nodiscard]] std::expected<void, std::string> walk_level(
    const std::filesystem::path& root, const std::filesystem::path& folder,
    const std::string& prefix, std::uint64_t& counted, const CancelFlag& cancel,
    const WalkOperation& operation, WalkNeeds needs, Listings& listings) {
  Listing listing;
  if (auto found = listings.find(folder.native()); found != listings.end()) {
    listing = std::move(found->second);
    listings.erase(found);
  } else {
    listing = list_for_walk(folder, needs);
  }
  if (!listing) return std::unexpected(path_to_string(folder) + ": " + listing.error());
  std::string relative;
  for (const DirectoryEntry& entry : *listing) {
    if (!entry.readable()) return std::unexpected(entry.error);
    if (entry.is_link) continue;
    // The name's own bytes: the relative path is how every later step reaches the file. Only the
    // JSON it ends up in shows it with ill-formed bytes replaced.
    relative.assign(prefix);
    relative += entry.name;
    if (entry.is_directory()) {
      relative += '/';
      auto walked = walk_level(root, folder / entry.name, relative, counted, cancel, operation,
                               needs, listings);
      if (!walked) return walked;
      continue;
    }
    ++counted;
    if (counted % WALK_CHECK_INTERVAL == 0 && cancel.load()) {
      return std::unexpected(cancelled_error());
    }
    WalkedFile file{folder, entry, relative, counted};
    // A "\" inside a Linux file name reads as a separator in project texts; the exact rules for
    // such names live in slash_relative_bytes.
    std::string exact;
    if (relative.find('\\') != std::string::npos) {
      exact = slash_relative_bytes(file.path(), root);
      file.relative = exact;
    }
    operation(file);
  }
  return {};
}

}  // namespace

std::expected<void, std::string> walk_files(const std::filesystem::path& folder,
                                            std::uint64_t& counted, const CancelFlag& cancel,
                                            const WalkOperation& operation, WalkNeeds needs) {
  Listings listings = list_tree(folder, needs, cancel);
  return walk_level(folder, folder, "", counted, cancel, operation, needs, listings);
}

std::string file_extension_lower(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  const std::string_view component =
      separator == std::string_view::npos ? path : path.substr(separator + 1);
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return to_lower_unicode(component.substr(dot));
}

bool is_audio_extension(std::string_view extension_lower) {
  return std::find(AUDIO_EXTENSIONS.begin(), AUDIO_EXTENSIONS.end(), extension_lower) !=
         AUDIO_EXTENSIONS.end();
}

std::optional<std::vector<std::string>> list_entry_names(const std::filesystem::path& folder) {
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* raw = ::readdir(dir.get())) {
    const std::string_view name = raw->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

std::uint64_t count_xml_entries(const std::filesystem::path& folder) {
  auto names = list_entry_names(folder);
  if (!names) return 0;
  return static_cast<std::uint64_t>(std::count_if(
      names->begin(), names->end(), [](const auto& n) { return has_xml_extension(n); }));
}

}  // namespace tolvaric::fmod
