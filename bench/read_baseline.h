// The least any analysis has to do on a project folder: read every metadata byte once and stat
// every asset file once. Benchmarks measure the analysis against it in the same run.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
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

// The same work split over `threads` threads, to tell what the machine itself allows: every folder
// is listed first in this thread (one descriptor per folder, kept open), then the metadata files
// are read and the asset files stat-ed round-robin by the threads, relative to their folder's
// descriptor. Its speed-up from one processor to many is the most any analysis can hope for.
struct BaselineFolder {
  int fd = -1;
  std::vector<std::string> names;
};

inline void list_baseline_tree(const std::string& folder, bool metadata,
                               std::vector<BaselineFolder>& folders,
                               std::vector<std::pair<std::size_t, std::size_t>>& metadata_files,
                               std::vector<std::pair<std::size_t, std::size_t>>& asset_files) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(::dup(fd));
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  const std::size_t index = folders.size();
  folders.push_back(BaselineFolder{fd, {}});
  std::vector<std::string> subfolders;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (entry->d_type == DT_DIR) {
      subfolders.push_back(folder + "/" + entry->d_name);
      continue;
    }
    auto& files = metadata ? metadata_files : asset_files;
    files.emplace_back(index, folders[index].names.size());
    folders[index].names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& subfolder : subfolders)
    list_baseline_tree(subfolder, metadata, folders, metadata_files, asset_files);
}

inline BaselineCounts run_baseline_parallel(const std::filesystem::path& root,
                                            std::size_t threads) {
  std::vector<BaselineFolder> folders;
  std::vector<std::pair<std::size_t, std::size_t>> metadata_files;
  std::vector<std::pair<std::size_t, std::size_t>> asset_files;
  list_baseline_tree((root / "Metadata").string(), true, folders, metadata_files, asset_files);
  list_baseline_tree((root / "Assets").string(), false, folders, metadata_files, asset_files);
  threads = std::max<std::size_t>(threads, 1);
  std::vector<BaselineCounts> counts(threads);
  auto work = [&](std::size_t t) {
    std::vector<char> buffer(1 << 20);
    BaselineCounts& mine = counts[t];
    for (std::size_t i = t; i < metadata_files.size(); i += threads) {
      const auto [folder, name] = metadata_files[i];
      const int fd =
          ::openat(folders[folder].fd, folders[folder].names[name].c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) continue;
      ++mine.metadataFiles;
      for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
        mine.metadataBytes += static_cast<std::uint64_t>(n);
      ::close(fd);
    }
    for (std::size_t i = t; i < asset_files.size(); i += threads) {
      const auto [folder, name] = asset_files[i];
      struct stat info {};
      if (::fstatat(folders[folder].fd, folders[folder].names[name].c_str(), &info,
                    AT_SYMLINK_NOFOLLOW) != 0) {
        continue;
      }
      ++mine.assetFiles;
      mine.assetBytes += static_cast<std::uint64_t>(info.st_size);
    }
  };
  std::vector<std::thread> started;
  for (std::size_t t = 1; t < threads; ++t)
    started.emplace_back(work, t);
  work(0);
  for (std::thread& thread : started)
    thread.join();
  for (const BaselineFolder& folder : folders)
    ::close(folder.fd);
  BaselineCounts total;
  for (const BaselineCounts& part : counts) {
    total.metadataFiles += part.metadataFiles;
    total.metadataBytes += part.metadataBytes;
    total.assetFiles += part.assetFiles;
    total.assetBytes += part.assetBytes;
  }
  return total;
}

}  // namespace tolvaric::bench
