#include "fmod/project_files/project_paths.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace tolvaric::fmod {

namespace fs = std::filesystem;

bool is_safe_object_file_stem(std::string_view id) {
  if (id.empty() || id == ".") return false;
  return id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

std::optional<fs::path> object_metadata_file(const fs::path& folder, std::string_view id) {
  if (!is_safe_object_file_stem(id)) return std::nullopt;
  std::string name(id);
  name += ".xml";
  return folder / name;
}

namespace {

bool starts_with_components(const fs::path& path, const fs::path& prefix) {
  auto p = path.begin();
  for (auto q = prefix.begin(); q != prefix.end(); ++q, ++p) {
    if (q->empty()) continue;  // the empty last component of a trailing separator
    if (p == path.end() || *p != *q) return false;
  }
  return true;
}

}  // namespace

std::optional<fs::path> path_inside_project(const fs::path& root, const fs::path& relative) {
  if (relative.has_root_path()) return std::nullopt;
  int depth = 0;
  for (const auto& component : relative) {
    if (component == "..") {
      if (--depth < 0) return std::nullopt;
    } else if (!component.empty() && component != ".") {
      ++depth;
    }
  }
  fs::path joined = root / relative;
  // The part of the path that exists is resolved through its links; the rest was checked above.
  std::error_code error;
  const fs::path real_root = fs::weakly_canonical(root, error);
  if (error) return std::nullopt;
  const fs::path real_path = fs::weakly_canonical(joined, error);
  if (error) return std::nullopt;
  if (!starts_with_components(real_path, real_root)) return std::nullopt;
  return joined;
}

}  // namespace tolvaric::fmod
