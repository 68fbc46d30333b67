#include "fmod/apply/output_folders.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <cstdio>

#include <cerrno>
#include <thread>

#include "fmod/mod/paths.h"
#include "fmod/project_files/file_descriptor.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;

bool is_migration_output_folder(const fs::path& name) {
  const std::string text = path_to_string(name);
  return text.size() >= 21 && text.starts_with(MIGRATION_OUTPUT_PREFIX);
}

fs::path first_free_copy_folder(const fs::path& output_root, std::string_view stamp) {
  std::string base(MIGRATION_OUTPUT_PREFIX);
  base += stamp;
  auto is_free = [](const fs::path& candidate) {
    struct stat metadata {};
    return ::lstat(candidate.c_str(), &metadata) != 0;
  };
  fs::path candidate = output_root / base;
  for (std::uint64_t counter = 2; !is_free(candidate); ++counter)
    candidate = output_root / (base + "-" + std::to_string(counter));
  return candidate;
}

fs::path backup_root_for(const fs::path& project, std::string_view stamp) {
  return project / BACKUP_FOLDER_NAME / fs::path(std::string(stamp));
}

namespace output_folders_detail {

void remove_folder_with_retries(const fs::path& folder, const RemoveTree& remove,
                                const Sleep& sleep) {
  constexpr int retries = 3;
  for (int attempt = 0;; ++attempt) {
    const std::error_code error = remove(folder);
    if (!error || error == std::errc::no_such_file_or_directory) return;
    if (attempt == retries) return;
    sleep(std::chrono::milliseconds(100 * (attempt + 1)));
  }
}

int move_folder_to_free_name(const fs::path& from, const fs::path& to,
                             const RenameNoReplace& rename_no_replace) {
  const int refused = rename_no_replace(from, to);
  if (refused != EINVAL && refused != ENOSYS && refused != ENOTSUP && refused != EOPNOTSUPP) {
    return refused;
  }
  // ntfs-3g, exfat-fuse and fusefat answer the no-replace flag itself with EINVAL (as do file
  // systems and kernels without it). A plain rename of a folder never replaces a folder that holds
  // anything, but it does replace an empty one, a race we cannot rule out without the flag: so the
  // name is looked at and taken under a lock on the output folder, which every run of this program
  // holds for this step, and only a free name is taken.
  FileDescriptor folder(::open(to.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) return errno;
  while (::flock(folder.get(), LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system without locks still gets the look before the move.
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) break;
    return errno;
  }
  struct stat metadata {};
  if (::lstat(to.c_str(), &metadata) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

}  // namespace output_folders_detail

int move_folder_to_free_name(const fs::path& from, const fs::path& to) {
  return output_folders_detail::move_folder_to_free_name(
      from, to, [](const fs::path& source, const fs::path& destination) {
        return ::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(),
                           RENAME_NOREPLACE) == 0
                   ? 0
                   : errno;
      });
}

void remove_folder_with_retries(const fs::path& folder) {
  output_folders_detail::remove_folder_with_retries(
      folder,
      [](const fs::path& path) {
        std::error_code error;
        // remove_all answers success for a missing path; ask first so a vanished folder stops
        // the retries the same way.
        struct stat metadata {};
        if (::lstat(path.c_str(), &metadata) != 0) {
          return std::make_error_code(std::errc::no_such_file_or_directory);
        }
        fs::remove_all(path, error);
        return error;
      },
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
}

}  // namespace tolvaric::fmod
