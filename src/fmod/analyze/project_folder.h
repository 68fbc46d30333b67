#pragma once
// The project folder as the analysis accepts it, and the FMOD Studio version its Readme names.

#include "support/message_catalogue.h"

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

inline constexpr std::string_view PROJECT_NOT_FOUND_ERROR = messages::PROJECT_NOT_FOUND;
inline constexpr std::string_view NOT_A_PROJECT_ERROR = messages::NOT_A_PROJECT;

// Tried in this order; names are exact (case-sensitive file systems hold all three apart).
inline constexpr std::array<std::string_view, 3> README_FILE_NAMES = {"Readme.md", "README.md",
                                                                      "readme.md"};
// Case-sensitive markers of the version line.
inline constexpr std::array<std::string_view, 2> README_VERSION_MARKERS = {
    "Actual Fmod Studio version", "Fmod Studio version"};

// The folder to read: the trimmed text in its absolute form without trailing separators. Fails
// when the text is blank or names nothing, and when Metadata/Event does not exist in it (only
// existence is tested).
[[nodiscard]] std::expected<std::filesystem::path, std::string> validate_project_folder(
    std::string_view path);

// The first line of a text holding one of the markers, without its surrounding white space; ""
// when none does. Lines end at "\n", one "\r" before it removed.
std::string readme_version_line(std::string_view text);

// The version line of the first Readme that has one; "" when none does.
std::string read_readme_fmod_version(const std::filesystem::path& project_root);

}  // namespace tolvaric::fmod
