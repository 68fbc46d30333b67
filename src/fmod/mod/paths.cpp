#include "fmod/mod/paths.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "support/unicode.h"

namespace tolvaric::fmod {

namespace {

namespace fs = std::filesystem;

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

struct Component {
  std::string_view name;
  // Offset just past the component in the text it came from.
  std::size_t end;
};

// The components that decide whether one path leads another: first a mark of whether the path is
// absolute (so an absolute path never lies under a relative root, an empty root included); then
// the names between separators, with empty names and "." skipped. Compared as bytes, so two
// different ill-formed names never look alike.
std::vector<Component> components_of(std::string_view text) {
  std::vector<Component> components;
  std::size_t i = 0;
  if (!text.empty() && is_separator(text[0])) {
    components.push_back({"/", 1});
  } else {
    components.push_back({"", 0});
  }
  while (i < text.size()) {
    while (i < text.size() && is_separator(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_separator(text[i]))
      ++i;
    const std::string_view name = text.substr(start, i - start);
    if (!name.empty() && name != ".") components.push_back({name, i});
  }
  return components;
}

// Drops separators and "." components from both ends; what lies between stays as written.
std::string_view trim_separators_and_dots(std::string_view rest) {
  for (;;) {
    std::size_t i = 0;
    while (i < rest.size() && is_separator(rest[i]))
      ++i;
    rest.remove_prefix(i);
    if (rest == "." || (rest.size() >= 2 && rest[0] == '.' && is_separator(rest[1]))) {
      rest.remove_prefix(1);
      continue;
    }
    break;
  }
  for (;;) {
    std::size_t end = rest.size();
    while (end > 0 && is_separator(rest[end - 1]))
      --end;
    rest = rest.substr(0, end);
    if (rest == "." ||
        (rest.size() >= 2 && rest.back() == '.' && is_separator(rest[rest.size() - 2]))) {
      rest.remove_suffix(1);
      continue;
    }
    break;
  }
  return rest;
}

}  // namespace

std::string path_to_string(const fs::path& path) {
  return path_to_text_lossy(path);
}

std::string to_forward_slashes(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string slash_relative_path(const fs::path& path, const fs::path& root) {
  return decode_utf8_lossy(slash_relative_bytes(path, root));
}

std::string slash_relative_bytes(const fs::path& path, const fs::path& root) {
  const std::string_view path_text = path.native();
  const std::vector<Component> path_components = components_of(path_text);
  const std::vector<Component> root_components = components_of(root.native());

  bool leads = root_components.size() <= path_components.size();
  for (std::size_t k = 0; leads && k < root_components.size(); ++k) {
    leads = root_components[k].name == path_components[k].name;
  }
  if (!leads) return to_forward_slashes(path_text);

  const std::size_t offset = path_components[root_components.size() - 1].end;
  return to_forward_slashes(trim_separators_and_dots(path_text.substr(offset)));
}

fs::path normalize_folder_path(const fs::path& path) {
  if (path.empty()) return path;

  fs::path absolute_path = path;
  if (path.native().find('\0') == std::string::npos) {
    std::error_code error;
    fs::path made = fs::absolute(path_from_text(path.native()), error);
    if (!error) absolute_path = made.lexically_normal();
  }

  // Trimmed on the bytes, not on the lossy text: a folder whose name is not UTF-8 must keep
  // pointing at that folder.
  const std::string& text = absolute_path.native();
  std::size_t end = text.size();
  while (end > 0 && is_separator(text[end - 1]))
    --end;
  if (end == text.size() || end == 0) return absolute_path;
  return fs::path(text.substr(0, end));
}

bool same_path_text(const fs::path& a, const fs::path& b) {
  return to_lower_unicode(path_to_text_lossy(a)) == to_lower_unicode(path_to_text_lossy(b));
}

fs::path path_from_text(std::string_view text) {
  return fs::path(to_forward_slashes(text));
}

bool exists_on_disk(const std::filesystem::path& path) {
  struct stat metadata {};
  return ::stat(path.c_str(), &metadata) == 0;
}

}  // namespace tolvaric::fmod
