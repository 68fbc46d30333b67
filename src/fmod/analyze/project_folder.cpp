/*
 * Decides whether a given path can be read as a project, and looks for a version line in its
 * Readme. The validated root is the base of the paths the analysis builds later, so validation has
 * to come first. The Readme is optional: a missing or unreadable one never fails the analysis.
 */
#include "fmod/analyze/project_folder.h"

#include "fmod/mod/paths.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <sys/stat.h>

namespace tolvaric::fmod {

std::expected<std::filesystem::path, std::string> validate_project_folder(std::string_view path) {
  // Trimmed on the bytes: a folder whose name is not UTF-8 is still that folder.
  const std::string_view trimmed = trim_white_space(path);
  // A NUL would cut the text short at the system call and validate some other folder.
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
    return std::unexpected(std::string(PROJECT_NOT_FOUND_ERROR));
  }
  std::filesystem::path root = normalize_folder_path(std::filesystem::path(std::string(trimmed)));
  if (!exists_on_disk(root)) return std::unexpected(std::string(PROJECT_NOT_FOUND_ERROR));
  if (!exists_on_disk(root / "Metadata" / "Event")) {
    return std::unexpected(std::string(NOT_A_PROJECT_ERROR));
  }
  return root;
}

std::string readme_version_line(std::string_view text) {
  std::size_t start = 0;
  // "<=" lets empty text pass once as an empty line; after the last line `start` is size + 1,
  // which ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Both markers are tried on a line before the next line, so the earlier line wins whichever
    // marker it holds.
    for (std::string_view marker : README_VERSION_MARKERS) {
      if (line.find(marker) != std::string_view::npos) return std::string(trim_white_space(line));
    }
    start = end + 1;
  }
  return "";
}

std::string read_readme_fmod_version(const std::filesystem::path& project_root) {
  for (std::string_view name : README_FILE_NAMES) {
    const std::filesystem::path file = project_root / name;
    if (!exists_on_disk(file)) continue;
    auto text = read_text_lossy(file);
    if (!text) continue;
    std::string version = readme_version_line(*text);
    // A Readme without a version line does not end the search.
    if (!version.empty()) return version;
  }
  return "";
}

}  // namespace tolvaric::fmod
