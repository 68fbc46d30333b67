/*
 * Finds the game folder from environment variables and a hint file, and shows items in the
 * desktop's file manager. detect_game_folder tries the hint before the default install folder, and
 * either must pass the same test for the bank file. reveal_in_file_manager first tries to have a
 * file selected and falls back to opening its folder. File status is read through error codes, so
 * a path that cannot be looked at becomes an ordinary negative answer, not an exception.
 */
#include "lib/desktop_paths.h"

#include "support/json.h"
#include "support/unicode.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace tolvaric {

namespace fs = std::filesystem;

namespace {

// Copies the text at once, because a later change to the environment may invalidate getenv's
// pointer. A variable set to empty text still counts as set.
std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

// Set and absolute, as the XDG folders must be to count.
std::optional<fs::path> xdg_folder(const char* name, const char* below_home) {
  if (auto value = env(name); value && value->starts_with("/")) return fs::path(*value);
  if (auto home = env("HOME"); home && home->starts_with("/")) return fs::path(*home) / below_home;
  return std::nullopt;
}

// Every failure along the way, from an unknown folder to a "path" that is not a string, gives
// nothing, so the caller simply moves on to its next candidate.
std::optional<std::string> hint_candidate() {
  fs::path folder = app_data_folder();
  if (folder.empty()) return std::nullopt;
  std::ifstream file(folder / "kwelb-manager" / "war-thunder-path.json", std::ios::binary);
  if (!file) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad() || !is_valid_utf8(text)) return std::nullopt;
  std::string_view rest = text;
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  // A loop, so text that starts with two marks loses both.
  while (rest.starts_with(BOM))
    rest.remove_prefix(BOM.size());
  // The last argument turns parse exceptions off; malformed text yields a discarded value, which
  // the next line tests.
  Json value = Json::parse(rest, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  auto path = value.find("path");
  if (path == value.end() || !path->is_string()) return std::nullopt;
  return path->get<std::string>();
}

bool is_game_folder(const fs::path& folder) {
  std::error_code error;
  fs::file_status status = fs::status(folder / "sound" / "masterbank.bank", error);
  return !error && fs::exists(status);
}

}  // namespace

fs::path app_data_folder() {
  // Taken as it stands, so a set but empty APPDATA gives an empty path and the XDG folders are not
  // tried.
  if (auto value = env("APPDATA")) return fs::path(*value);
  return xdg_folder("XDG_CONFIG_HOME", ".config").value_or(fs::path());
}

fs::path local_app_data_folder() {
  if (auto value = env("LOCALAPPDATA")) return fs::path(*value);
  return xdg_folder("XDG_DATA_HOME", ".local/share").value_or(fs::path());
}

std::string detect_game_folder() {
  if (auto hint = hint_candidate(); hint && is_game_folder(*hint)) return *hint;
  fs::path local = local_app_data_folder();
  if (!local.empty()) {
    fs::path candidate = local / "WarThunder";
    if (is_game_folder(candidate)) return path_to_text_lossy(candidate);
  }
  return "";
}

std::string file_uri(std::string_view absolute_path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string uri = "file://";
  // The bytes must be unsigned, or those above 127 could give a negative index into HEX. A space
  // is 32: 32 >> 4 is 2 and 32 & 15 is 0, which gives "%20".
  for (unsigned char c : absolute_path) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += HEX[c >> 4];
      uri += HEX[c & 15];
    }
  }
  return uri;
}

std::expected<RevealOutcome, std::string> reveal_in_file_manager(Host& host,
                                                                 std::string_view full_path) {
  std::string path(trim_white_space(full_path));
  if (path.empty() || !path.starts_with("/")) return RevealOutcome::Unusable;
  std::error_code error;
  fs::file_status status = fs::status(path, error);
  if (error || !fs::exists(status)) return RevealOutcome::Unusable;
  std::string folder_to_open;
  // The status follows symbolic links, so a link to a folder is opened like a folder.
  if (fs::is_directory(status)) {
    folder_to_open = path;
  } else {
    if (host.file_manager_show_items({file_uri(path)})) return RevealOutcome::Started;
    // For "/a/b.txt" this opens "/a".
    folder_to_open = fs::path(path).parent_path().string();
  }
  auto started = host.start_program(std::string(FOLDER_OPENER), {folder_to_open});
  if (!started) return std::unexpected(started.error());
  return RevealOutcome::Started;
}

}  // namespace tolvaric
