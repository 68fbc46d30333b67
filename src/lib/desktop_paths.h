#pragma once
// The game folder on this machine and the file manager's view of an item.

#include "lib/host.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvaric {

// APPDATA, else $XDG_CONFIG_HOME, else ~/.config; empty when none can be told.
std::filesystem::path app_data_folder();
// LOCALAPPDATA, else $XDG_DATA_HOME, else ~/.local/share; empty when none can be told.
std::filesystem::path local_app_data_folder();

// The game folder named by the companion mod manager's hint file, else the default install
// folder, when its sound/masterbank.bank exists; "" when neither qualifies.
std::string detect_game_folder();

// "file://" and the path with every byte outside the unreserved set and "/" percent-encoded.
std::string file_uri(std::string_view absolute_path);

enum class RevealOutcome { Started, Unusable };

// Trims the path and answers Unusable (nothing started) when it is empty, not absolute or cannot
// be looked at. A folder opens in the file manager; a file is shown selected through the file
// manager's "show items" call, or, when no file manager answers, its parent folder opens. The
// item itself is never opened or run. An error is the system's text for a program that could
// not start.
[[nodiscard]] std::expected<RevealOutcome, std::string> reveal_in_file_manager(
    Host& host, std::string_view full_path);

// The desktop's opener of folders, started with the folder as its one argument.
inline constexpr std::string_view FOLDER_OPENER = "xdg-open";

}  // namespace tolvaric
