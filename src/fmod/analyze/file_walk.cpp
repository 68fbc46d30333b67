#include "fmod/analyze/file_walk.h"

#include "fmod/mod/paths.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <dirent.h>

#include <algorithm>
#include <memory>

namespace tolvaric::fmod {

namespace {

std::expected<void, std::string> walk_level(const std::filesystem::path& root,
                                            const std::filesystem::path& folder,
                                            const std::string& prefix, std::uint64_t& counted,
                                            const CancelFlag& cancel,
                                            const WalkOperation& operation) {
  auto listing = list_directory(folder);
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
      auto walked = walk_level(root, folder / entry.name, relative, counted, cancel, operation);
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
                                            const WalkOperation& operation) {
  return walk_level(folder, folder, "", counted, cancel, operation);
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
