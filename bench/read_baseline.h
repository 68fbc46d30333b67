// The least any analysis has to do on a project folder: read every metadata byte once and stat
// every asset file once. Benchmarks measure the analysis against it in the same run.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::bench {

struct BaselineCounts {
  std::uint64_t metadataFiles = 0;
  std::uint64_t metadataBytes = 0;
  std::uint64_t assetFiles = 0;
  std::uint64_t assetBytes = 0;
};

inline void read_tree(const std::string& folder, std::vector<char>& buffer,
                      BaselineCounts& counts) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    if (entry->d_type == DT_DIR) {
      read_tree(path, buffer, counts);
      continue;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ++counts.metadataFiles;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      counts.metadataBytes += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
  }
  ::closedir(dir);
}

inline void stat_tree(const std::string& folder, BaselineCounts& counts) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const int dir_fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (::fstatat(dir_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      stat_tree(folder + "/" + entry->d_name, counts);
    } else {
      ++counts.assetFiles;
      counts.assetBytes += static_cast<std::uint64_t>(info.st_size);
    }
  }
  ::closedir(dir);
}

inline BaselineCounts run_baseline(const std::filesystem::path& root) {
  BaselineCounts counts;
  std::vector<char> buffer(1 << 20);
  read_tree((root / "Metadata").string(), buffer, counts);
  stat_tree((root / "Assets").string(), counts);
  return counts;
}

}  // namespace tolvaric::bench
