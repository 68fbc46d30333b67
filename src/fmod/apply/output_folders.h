#pragma once
// The folders an apply creates: the migrated copy inside the output folder, the backup folder of a
// direct apply inside the project, and the removal of an unfinished copy after a cancel.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace tolvaric::fmod {

// The copy folder is this prefix and the apply's stamp (then "-2", "-3", ... while taken).
inline constexpr std::string_view MIGRATION_OUTPUT_PREFIX = "kwelb-fmod-migration-";
// Inside the project of a direct apply; one stamped folder per apply below it.
inline constexpr std::string_view BACKUP_FOLDER_NAME = "kwelb-fmod-migration-backups";

// Whether a folder name (lossy text) is at least 21 bytes and begins with the copy prefix: the
// only folders a cancelled apply may remove.
bool is_migration_output_folder(const std::filesystem::path& name);

// The first of output_root/<prefix><stamp>, then <prefix><stamp>-2, -3, ... for which the file
// system gives no metadata (whatever the reason).
std::filesystem::path first_free_copy_folder(const std::filesystem::path& output_root,
                                             std::string_view stamp);

// project/kwelb-fmod-migration-backups/<stamp>.
std::filesystem::path backup_root_for(const std::filesystem::path& project, std::string_view stamp);

// Moves the folder `from` to the name `to` in the same folder, never over an existing entry of
// that name (a file, a link, an empty folder). 0 or the system's error number.
int move_folder_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes the folder tree; a missing folder is done at once, any other failure is tried again
// after 100, 200 and 300 ms (four attempts), then given up silently.
void remove_folder_with_retries(const std::filesystem::path& folder);

namespace output_folders_detail {
using RemoveTree = std::function<std::error_code(const std::filesystem::path&)>;
using Sleep = std::function<void(std::chrono::milliseconds)>;
void remove_folder_with_retries(const std::filesystem::path& folder, const RemoveTree& remove,
                                const Sleep& sleep);
// The system's rename that refuses to replace anything: 0 or an error number.
using RenameNoReplace =
    std::function<int(const std::filesystem::path& from, const std::filesystem::path& to)>;
int move_folder_to_free_name(const std::filesystem::path& from, const std::filesystem::path& to,
                             const RenameNoReplace& rename_no_replace);
}  // namespace output_folders_detail

}  // namespace tolvaric::fmod
