#include "fmod/apply/output_folders.h"

#include <sys/stat.h>

#include <thread>

#include "fmod/mod/paths.h"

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

}  // namespace output_folders_detail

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
