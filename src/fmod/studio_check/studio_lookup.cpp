#include "fmod/studio_check/studio_lookup.h"
#include "support/json.h"

#include <fcntl.h>
#include <unistd.h>

#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "fmod/project_files/directory_listing.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

namespace {

const RE2& version_pattern() {
  static const RE2 pattern{std::string(VERSION_REGEX)};
  return pattern;
}

const RE2& tool_folder_pattern() {
  static const RE2 pattern{std::string(TOOL_FOLDER_REGEX)};
  return pattern;
}

// Whole file as bytes; nullopt for anything that cannot be opened or read (a folder included).
std::optional<std::string> read_bytes(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return bytes;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

}  // namespace

std::optional<std::string> version_in_readme_text(std::string_view text) {
  for (std::string_view line : split(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (to_lower_unicode(line).find(README_VERSION_KEY) == std::string::npos) continue;
    re2::StringPiece input(line.data(), line.size());
    re2::StringPiece match;
    if (version_pattern().Match(input, 0, input.size(), RE2::UNANCHORED, &match, 1)) {
      return std::string(match.data(), match.size());
    }
    return std::string();
  }
  return std::nullopt;
}

std::string readme_wanted_version(const fs::path& project_dir) {
  for (std::string_view name : README_FILE_NAMES) {
    std::optional<std::string> bytes = read_bytes(project_dir / name);
    if (!bytes) continue;
    std::optional<std::string> version = version_in_readme_text(decode_utf8_lossy(*bytes));
    // A counting line without a version gives up on this file only; the next name is tried.
    if (version && !version->empty()) return *version;
  }
  return std::string();
}

std::vector<fs::path> studio_install_roots() {
  std::vector<fs::path> roots;
  for (const char* variable : PROGRAM_FILES_VARIABLES) {
    const char* value = std::getenv(variable);
    if (value == nullptr || *value == '\0') continue;
    roots.push_back(fs::path(value) / STUDIO_VENDOR_FOLDER);
  }
  return roots;
}

std::optional<std::string> tool_folder_version(std::string_view folder_name) {
  std::string version;
  re2::StringPiece input(folder_name.data(), folder_name.size());
  if (!RE2::FullMatch(input, tool_folder_pattern(), &version)) return std::nullopt;
  return version;
}

std::vector<StudioInstall> list_studio_installs(const std::vector<fs::path>& roots) {
  std::vector<StudioInstall> installs;
  for (const fs::path& root : roots) {
    // A root that cannot be listed holds no installation.
    auto entries = list_directory(root);
    if (!entries) continue;
    for (const DirectoryEntry& entry : *entries) {
      if (!entry.readable()) continue;
      const std::string& name = entry.name;
      std::optional<std::string> version = tool_folder_version(path_to_text_lossy(name));
      if (!version) continue;
      fs::path exe = root / name / STUDIO_TOOL_FILE;
      std::error_code ec;
      if (!fs::exists(exe, ec)) continue;
      installs.push_back(StudioInstall{std::move(exe), std::move(*version)});
    }
  }
  return installs;
}

std::string version_major_minor(std::string_view version) {
  std::vector<std::string_view> parts = split(version, '.');
  if (parts.size() == 1) return std::string(parts[0]);
  return std::string(parts[0]) + "." + std::string(parts[1]);
}

std::uint64_t version_patch_number(std::string_view version) {
  std::vector<std::string_view> parts = split(version, '.');
  if (parts.size() < 3) return 0;
  std::string_view patch = parts[2];
  if (!patch.empty() && patch.front() == '+') patch.remove_prefix(1);
  if (patch.empty()) return 0;
  std::uint64_t value = 0;
  for (char c : patch) {
    if (c < '0' || c > '9') return 0;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return 0;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<StudioInstall> choose_studio_install(const std::vector<StudioInstall>& installs,
                                                   std::string_view wanted) {
  for (const StudioInstall& install : installs) {
    if (install.version == wanted) return install;
  }
  if (wanted.empty()) return std::nullopt;
  std::string wanted_major_minor = version_major_minor(wanted);
  std::vector<StudioInstall> same_line;
  for (const StudioInstall& install : installs) {
    if (version_major_minor(install.version) == wanted_major_minor) same_line.push_back(install);
  }
  if (same_line.empty()) return std::nullopt;
  std::stable_sort(same_line.begin(), same_line.end(),
                   [](const StudioInstall& a, const StudioInstall& b) {
                     return version_patch_number(a.version) > version_patch_number(b.version);
                   });
  return same_line.front();
}

StudioLookup find_fmod_studio(const fs::path& project_dir) {
  StudioLookup lookup;
  lookup.wanted = readme_wanted_version(project_dir);
  if (std::optional<StudioInstall> chosen =
          choose_studio_install(list_studio_installs(studio_install_roots()), lookup.wanted)) {
    lookup.exePath = std::move(chosen->exePath);
    lookup.version = std::move(chosen->version);
  }
  return lookup;
}

StudioInfo studio_info_from_lookup(const StudioLookup& lookup) {
  StudioInfo info;
  info.found = lookup.exePath.has_value();
  if (info.found) info.version = lookup.version;
  info.wanted = lookup.wanted;
  return info;
}

StudioInfo studio_info_without_copy() {
  return StudioInfo{};
}

Json to_json(const StudioInfo& info) {
  Json out = Json::object();
  out["found"] = info.found;
  out["version"] = info.version;
  out["wanted"] = info.wanted;
  return out;
}

}  // namespace tolvaric::fmod
