#include "fmod/project_files/tree_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <unordered_map>

#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/file_copy.h"
#include "fmod/project_files/file_descriptor.h"
#include "fmod/project_files/system_error.h"
#include "support/message_catalogue.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

std::expected<void, std::string> walk_copy_tree(const fs::path& source, const fs::path& relative,
                                                std::vector<fs::path>& folders,
                                                std::vector<fs::path>& files,
                                                const CopyLeaveOut& leave_out) {
  const fs::path folder = relative.empty() ? source : source / relative;
  // The kinds alone: the copy asks each file for its mode and times once it has it open.
  auto listing = list_directory_kinds(folder);
  if (!listing) return std::unexpected(path_to_string(folder) + ": " + listing.error());
  for (const auto& entry : *listing) {
    fs::path child = relative / entry.name;
    if (!entry.readable()) {
      return std::unexpected(path_to_string(source / child) + ": " + entry.error);
    }
    // A link would let the copy read or write outside the project; devices, FIFOs and sockets
    // hold no project data and could block a reader.
    if (entry.is_link || entry.kind == EntryKind::Other) continue;
    if (leave_out && leave_out(child, entry)) continue;
    if (entry.is_directory()) {
      folders.push_back(child);
      if (auto walked = walk_copy_tree(source, child, folders, files, leave_out); !walked) {
        return walked;
      }
    } else {
      files.push_back(std::move(child));
    }
  }
  return {};
}

bool is_partition_root(const fs::path& folder) {
  struct stat self {};
  struct stat parent {};
  if (::stat(folder.c_str(), &self) != 0 || ::stat((folder / "..").c_str(), &parent) != 0) {
    return false;
  }
  return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

namespace {

// Whether the file cannot be opened for reading as the copy opens it.
bool unreadable_source(const fs::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  return !fd.valid();
}

}  // namespace

std::expected<void, std::string> copy_project_tree(const fs::path& source,
                                                   const fs::path& destination,
                                                   const CancelFlag& cancel,
                                                   const CopyProgressCallback& progress,
                                                   const TreeCopyOptions& options) {
  const CancelFlag* stop = options.stop;
  const auto live = [&]() -> std::expected<void, std::string> {
    if (stop && stop->load(std::memory_order_relaxed)) {
      return std::unexpected(std::string(CANCELLED_ERROR));
    }
    return check_cancelled(cancel);
  };
  std::vector<fs::path> folders;
  std::vector<fs::path> files;
  // Only its owner can read a partition root's lost+found: a normal user could not copy a project
  // kept at the root of its own drive at all.
  const bool partition_root = options.partition_root && options.partition_root(source);
  const CopyLeaveOut leave_out = [&](const fs::path& relative, const DirectoryEntry& entry) {
    if (partition_root && entry.is_directory() && relative == LOST_AND_FOUND_FOLDER) return true;
    return options.leave_out && options.leave_out(relative, entry);
  };
  if (auto walked = walk_copy_tree(source, fs::path(), folders, files, leave_out); !walked) {
    return walked;
  }

  if (::mkdir(destination.c_str(), 0777) != 0) {
    return std::unexpected(path_to_string(destination) + ": " + system_error_text(errno));
  }
  if (options.created) {
    if (auto made = options.created(destination); !made) return made;
  }
  // Pre-order: every folder's parent is made before it.
  for (const auto& folder : folders) {
    const fs::path made = destination / folder;
    if (::mkdir(made.c_str(), 0777) == 0) continue;
    const int error = errno;
    // The caller's step may have made it already.
    struct stat existing {};
    if (error == EEXIST && ::stat(made.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) {
      continue;
    }
    return std::unexpected(path_to_string(made) + ": " + system_error_text(error));
  }

  const std::uint64_t total = files.size();
  if (progress) progress(0, total);

  // Creating a file holds its folder's lock, so workers that all create in one folder mostly wait
  // for each other (and spin for the lock, burning processor time others could use). The workers
  // therefore take the files with every folder's files spread evenly over the whole order: file k
  // of a folder of n files stands at (k + 1/2) / n of the way, so a folder that holds a third of
  // the files keeps about a third of the workers busy from the first file to the last, instead of
  // all of them at the end. The results are still read in file order.
  std::vector<std::size_t> order;
  order.reserve(files.size());
  {
    struct Place {
      std::uint64_t step;  // 2k + 1
      std::uint64_t of;    // 2n
      std::size_t folder;  // ties: the folder met first in the walk first
      std::size_t file;
    };
    std::vector<std::size_t> folder_sizes;
    std::vector<std::size_t> folder_of(files.size());
    std::unordered_map<std::string, std::size_t> folder_index;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const auto [at, added] =
          folder_index.try_emplace(files[i].parent_path().native(), folder_sizes.size());
      if (added) folder_sizes.push_back(0);
      folder_of[i] = at->second;
      ++folder_sizes[at->second];
    }
    std::vector<std::size_t> seen(folder_sizes.size(), 0);
    std::vector<Place> places;
    places.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::size_t folder = folder_of[i];
      places.push_back({2 * seen[folder]++ + 1, 2 * folder_sizes[folder], folder, i});
    }
    std::sort(places.begin(), places.end(), [](const Place& a, const Place& b) {
      // a.step / a.of < b.step / b.of, exactly.
      const std::uint64_t left = a.step * b.of;
      const std::uint64_t right = b.step * a.of;
      if (left != right) return left < right;
      return a.folder < b.folder;
    });
    for (const Place& place : places)
      order.push_back(place.file);
  }
  std::atomic<std::uint64_t> copied{0};
  const auto ordered_results = parallel_map(
      order, COPY_POOL_WORKERS, PoolProgress{},
      [&](std::size_t index) -> std::expected<void, std::string> {
        const fs::path& relative = files[index];
        if (auto ok = live(); !ok) return ok;
        const fs::path target = destination / relative;
        const fs::path from = source / relative;
        if (auto done = copy_file_with_times(from.c_str(), target.c_str()); !done) {
          const FileCopyError& error = done.error();
          if (error.side == FileCopyError::Side::Target && error.number == EEXIST) {
            return std::unexpected(path_to_string(target) + messages::FILE_EXISTS_SUFFIX);
          }
          // The data's copy does not say which side failed.
          const bool source_failed = error.side == FileCopyError::Side::Unknown
                                         ? unreadable_source(from)
                                         : error.side == FileCopyError::Side::Source;
          return std::unexpected(path_to_string(source_failed ? from : target) + ": " +
                                 system_error_text(error.number));
        }
        const std::uint64_t n = copied.fetch_add(1) + 1;
        if (n % COPY_PROGRESS_STEP == 0 && progress) progress(n, total);
        return {};
      });
  std::vector<const std::expected<void, std::string>*> results(files.size());
  for (std::size_t k = 0; k < order.size(); ++k)
    results[order[k]] = &ordered_results[k];
  for (const auto* result : results) {
    if (!*result) return *result;
  }

  if (progress) progress(total, total);
  return {};
}

}  // namespace tolvaric::fmod
