#pragma once
// Finding the FMOD Studio command-line tool a project asks for: the version named in the project's
// Readme, the installations under the program-files folders, and the choice between them.
// The lookup only reads; whatever cannot be read counts as absent, so it never fails.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_fwd.h"

namespace tolvaric::fmod {

inline constexpr std::array<std::string_view, 3> README_FILE_NAMES = {"Readme.md", "README.md",
                                                                      "readme.md"};
inline constexpr std::string_view README_VERSION_KEY = "actual fmod studio version";
inline constexpr std::string_view VERSION_REGEX = R"(\d+\.\d+\.\d+)";
inline constexpr std::string_view TOOL_FOLDER_REGEX = R"((?i)^FMOD Studio (\d+\.\d+\.\d+)$)";
inline constexpr std::string_view STUDIO_VENDOR_FOLDER = "FMOD SoundSystem";
inline constexpr std::string_view STUDIO_TOOL_FILE = "fmodstudiocl.exe";
// Environment variables naming the program-files folders, in the order they are searched.
inline constexpr std::array<const char*, 2> PROGRAM_FILES_VARIABLES = {"ProgramFiles",
                                                                       "ProgramFiles(x86)"};

// One installation found on disk.
struct StudioInstall {
  std::filesystem::path exePath;
  std::string version;

  bool operator==(const StudioInstall&) const = default;
};

// The result of a lookup: the chosen tool (absent when none) and the version the Readme asks for.
struct StudioLookup {
  std::optional<std::filesystem::path> exePath;
  std::string version;
  std::string wanted;
};

// What the page is told about FMOD Studio for the migrated copy.
struct StudioInfo {
  bool found = false;
  std::string version;
  std::string wanted;
};

// The whole lookup for a project folder.
StudioLookup find_fmod_studio(const std::filesystem::path& project_dir);

// The version the project's Readme names, or "" when none does.
std::string readme_wanted_version(const std::filesystem::path& project_dir);

// The version a Readme's text names: the first line whose lower-cased text holds
// README_VERSION_KEY decides, and its first VERSION_REGEX match (as written) is the answer.
// nullopt when no line counts; "" when the counting line holds no version.
std::optional<std::string> version_in_readme_text(std::string_view text);

// The installation roots named by the environment: each set, non-empty program-files variable
// joined with STUDIO_VENDOR_FOLDER, in PROGRAM_FILES_VARIABLES order.
std::vector<std::filesystem::path> studio_install_roots();

// Installations under the given roots, in discovery order (roots in order, each in listing order).
std::vector<StudioInstall> list_studio_installs(const std::vector<std::filesystem::path>& roots);

// The version a folder name carries when it names an installation ("FMOD Studio X.Y.Z", any case).
std::optional<std::string> tool_folder_version(std::string_view folder_name);

// The exact version first, else the highest patch of the same major and minor version.
std::optional<StudioInstall> choose_studio_install(const std::vector<StudioInstall>& installs,
                                                   std::string_view wanted);

// The first two dot-separated parts ("2.02.21" gives "2.02"); fewer parts give what there is.
std::string version_major_minor(std::string_view version);
// The third dot-separated part as a number; 0 when absent, not a plain number or too large.
std::uint64_t version_patch_number(std::string_view version);

StudioInfo studio_info_from_lookup(const StudioLookup& lookup);
// The page's answer when there is no migrated copy to look for: nothing found, nothing wanted.
StudioInfo studio_info_without_copy();
// Exactly the keys found, version, wanted, in that order.
Json to_json(const StudioInfo& info);

}  // namespace tolvaric::fmod
