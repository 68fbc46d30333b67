#include "fmod/plan/plan_paths.h"

#include "support/unicode.h"

#include <sys/stat.h>
#include <algorithm>

#include <mutex>
#include <system_error>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

std::string normalize_relative_path(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  std::size_t start = out.find_first_not_of('/');
  if (start == std::string::npos) return {};
  out.erase(0, start);
  if (out.starts_with("./")) out.erase(0, 2);
  return out;
}

std::string normalize_path_key(std::string_view text) {
  std::string trimmed(trim_white_space(decode_utf8_lossy(text)));
  std::replace(trimmed.begin(), trimmed.end(), '\\', '/');
  std::size_t start = trimmed.find_first_not_of('/');
  if (start == std::string::npos) return {};
  std::size_t end = trimmed.find_last_not_of('/');
  return to_lower_unicode(std::string_view(trimmed).substr(start, end - start + 1));
}

fs::path lexical_join(const fs::path& root, std::string_view relative) {
  std::string rel(relative);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  const fs::path joined = rel.empty() ? root : root / fs::path(rel);
  fs::path out;
  std::vector<fs::path> names;
  bool absolute = false;
  for (const fs::path& part : joined) {
    const std::string& text = part.native();
    if (text == "/") {
      absolute = true;
      names.clear();
    } else if (text.empty() || text == ".") {
      continue;
    } else if (text == "..") {
      // Above the file-system root nothing is left to remove; a relative path keeps the "..".
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!absolute) {
        names.emplace_back("..");
      }
    } else {
      names.push_back(part);
    }
  }
  if (absolute) out = "/";
  for (const fs::path& name : names)
    out /= name;
  return out;
}

namespace {

std::vector<std::string> components_of(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : lexical_join(path, ""))
    parts.push_back(part.native());
  return parts;
}

// Where the path really lands once the links along it are followed; the part that does not exist
// yet is taken lexically.
std::optional<fs::path> real_location(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(path, error);
  if (error) return std::nullopt;
  return real;
}

}  // namespace

bool path_starts_with(const fs::path& path, const fs::path& root) {
  const std::vector<std::string> p = components_of(path);
  const std::vector<std::string> r = components_of(root);
  if (r.size() > p.size()) return false;
  return std::equal(r.begin(), r.end(), p.begin());
}

std::expected<fs::path, std::string> resolve_project_path(const fs::path& root,
                                                          std::string_view relative) {
  return ProjectPathResolver(root).resolve(relative);
}

ProjectPathResolver::ProjectPathResolver(fs::path root) : root_(std::move(root)) {
  for (const fs::path& part : lexical_join(root_, "")) {
    if (part.native() == "/") {
      root_absolute_ = true;
    } else {
      root_names_.push_back(part.native());
    }
  }
}

bool ProjectPathResolver::known_real_folder(std::string_view path) const {
  std::shared_lock read(lock_);
  return real_folders_.contains(path);
}

void ProjectPathResolver::remember_real_folder(std::string path) const {
  std::unique_lock write(lock_);
  real_folders_.insert(std::move(path));
}

std::expected<ProjectPathResolver::Walk, std::string> ProjectPathResolver::walk(
    std::string_view relative) const {
  auto refuse = [&] {
    return std::unexpected(std::string(PATH_OUTSIDE_PROJECT) + std::string(relative));
  };
  // lexical_join and path_starts_with on plain texts: the root's components were resolved once.
  const std::string normalized = normalize_relative_path(relative);
  std::vector<std::string_view> names(root_names_.begin(), root_names_.end());
  std::string_view rest = normalized;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view name = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!names.empty() && names.back() != "..") {
        names.pop_back();
      } else if (!root_absolute_) {
        names.push_back(name);
      }
      continue;
    }
    names.push_back(name);
  }
  if (names.size() < root_names_.size() ||
      !std::equal(root_names_.begin(), root_names_.end(), names.begin())) {
    return refuse();
  }
  std::string joined = root_absolute_ ? "/" : "";
  std::vector<std::size_t> ends;
  ends.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) joined += '/';
    joined += names[i];
    ends.push_back(joined.size());
  }

  // Only a link below the root can lead elsewhere; the links of the root's own path move both
  // sides alike. The full resolution runs only when such a link is met. A folder is remembered
  // only after every folder above it proved real, so a remembered parent vouches for them all.
  Walk walk;
  const std::size_t leaf = names.size() - 1;
  std::size_t first = root_names_.size();
  if (names.size() >= first + 2 && known_real_folder(joined.substr(0, ends[leaf - 1]))) {
    first = leaf;
  }
  for (std::size_t i = first; i < names.size(); ++i) {
    const std::string walked = joined.substr(0, ends[i]);
    struct stat metadata {};
    if (::lstat(walked.c_str(), &metadata) != 0) break;
    if (S_ISLNK(metadata.st_mode)) {
      walk.throughLink = true;
      break;
    }
    if (i == leaf) {
      walk.leafIsRegular = S_ISREG(metadata.st_mode);
      walk.leafSize = static_cast<std::uint64_t>(metadata.st_size);
      walk.leafReached = true;
    } else if (S_ISDIR(metadata.st_mode)) {
      remember_real_folder(walked);
    }
  }
  walk.joined = fs::path(std::move(joined));
  if (walk.throughLink) {
    const auto real_root = real_location(root_);
    const auto real_path = real_location(walk.joined);
    if (real_root && real_path && !path_starts_with(*real_path, *real_root)) return refuse();
  }
  return walk;
}

std::expected<fs::path, std::string> ProjectPathResolver::resolve(std::string_view relative) const {
  auto walked = walk(relative);
  if (!walked) return std::unexpected(walked.error());
  return std::move(walked->joined);
}

std::expected<std::optional<std::uint64_t>, std::string> ProjectPathResolver::regular_file_size(
    std::string_view relative) const {
  auto walked = walk(relative);
  if (!walked) return std::unexpected(walked.error());
  if (walked->leafReached) {
    // The leaf itself is no link, so its lstat is what a stat would give.
    if (!walked->leafIsRegular) return std::optional<std::uint64_t>{};
    return std::optional<std::uint64_t>{walked->leafSize};
  }
  if (!walked->throughLink) return std::optional<std::uint64_t>{};
  struct stat metadata {};
  if (::stat(walked->joined.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) {
    return std::optional<std::uint64_t>{};
  }
  return std::optional<std::uint64_t>{static_cast<std::uint64_t>(metadata.st_size)};
}

std::optional<std::string> strip_assets_prefix(std::string_view text) {
  constexpr std::string_view prefix = "assets/";
  if (text.size() < prefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return std::nullopt;
  }
  return std::string(text.substr(prefix.size()));
}

std::string asset_relative_path(std::string_view text) {
  std::string normalized = normalize_relative_path(text);
  if (auto stripped = strip_assets_prefix(normalized)) return *stripped;
  return normalized;
}

std::optional<std::string> strip_suffix_ignore_ascii_case(std::string_view text,
                                                          std::string_view suffix) {
  if (text.size() < suffix.size()) return std::nullopt;
  const std::string_view tail = text.substr(text.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    auto fold = [](char c) {
      return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    if (fold(tail[i]) != fold(suffix[i])) return std::nullopt;
  }
  return std::string(text.substr(0, text.size() - suffix.size()));
}

std::string base_name_without_suffix(std::string_view relative, std::string_view suffix) {
  std::size_t end = relative.find_last_not_of('/');
  if (end == std::string_view::npos) return {};
  std::string_view trimmed = relative.substr(0, end + 1);
  std::size_t slash = trimmed.rfind('/');
  std::string_view name = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (!suffix.empty() && name.size() > suffix.size() && name.ends_with(suffix)) {
    name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string normalize_joined_path(const std::vector<std::string>& parts) {
  std::string joined;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  const bool absolute = joined.starts_with('/');
  const bool trailing = joined.ends_with('/');
  std::vector<std::string_view> stack;
  std::string_view rest = joined;
  while (true) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    if (segment.empty() || segment == ".") {
      // skipped
    } else if (segment == "..") {
      if (!stack.empty() && stack.back() != "..") {
        stack.pop_back();
      } else if (!absolute) {
        stack.push_back(segment);
      }
    } else {
      stack.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < stack.size(); ++i) {
    if (i > 0) out += '/';
    out += stack[i];
  }
  if (trailing && !stack.empty()) out += '/';
  if (out.empty()) out = ".";
  return out;
}

std::string cache_pdc_path(std::string_view audio_id) {
  return normalize_relative_path(normalize_joined_path({".cache", std::string(audio_id) + ".pdc"}));
}

bool path_key_under_prefix(std::string_view text, std::string_view prefix_key) {
  const std::string key = normalize_path_key(text);
  if (key == prefix_key) return true;
  return key.size() > prefix_key.size() && key.starts_with(prefix_key) &&
         key[prefix_key.size()] == '/';
}

bool sorted_keys_contain(const std::vector<std::string>& sorted_keys, std::string_view text) {
  return std::binary_search(sorted_keys.begin(), sorted_keys.end(), normalize_path_key(text));
}

}  // namespace tolvaric::fmod
