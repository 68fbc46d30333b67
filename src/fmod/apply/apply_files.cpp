/*
 * Puts files in place by filling a temporary sibling first and renaming it over the destination,
 * so a reader of that name meets the old content or the new, not a half-written file. The stage
 * functions return the temporary's path, which the caller then owns and must hand to commit_staged
 * or discard_staged; the replace functions do both steps. A durable stage flushes the content
 * before the rename, but the new name itself is flushed only by a later sync_folder or
 * sync_file_system. The other functions read, compare and identify files for callers.
 */
#include "fmod/apply/apply_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <vector>

#include "fmod/mod/paths.h"
#include "fmod/project_files/file_copy.h"
#include "fmod/project_files/file_descriptor.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/same_bytes.h"
#include "fmod/project_files/system_error.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

// A name beside the destination that no other writer of this process or another one picks:
// the dot keeps it out of FMOD Studio's sight should a crash leave it behind.
fs::path temporary_sibling(const fs::path& destination) {
  // Shared by all threads; the atomic increment gives each call its own number, and relaxed order
  // is enough because no other data depends on it.
  static std::atomic<std::uint64_t> counter{0};
  const std::uint64_t number = counter.fetch_add(1, std::memory_order_relaxed);
  std::string name = ".";
  name += destination.filename().native();
  // For "Bank.xml" in process 812 the third call gives ".Bank.xml.kwelb-tmp-812-2".
  name += ".kwelb-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(number);
  // Staying in the destination's folder matters: rename cannot move a file across file systems.
  return destination.parent_path() / name;
}

// 0 or an error number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // A signal interrupted the call before it wrote anything, so the same bytes are tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // write may take less than it was offered: if 4 of 10 bytes went out, the next round offers
    // the last 6.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// 0 or an error number.
int flush_file(const fs::path& path) {
  // fsync works on the file, not on the descriptor, so a read-only one also flushes what was
  // written through another.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno;
  if (::fsync(fd.get()) != 0) return errno;
  return 0;
}

// Renames the finished temporary file over the destination, removing it when that fails.
[[nodiscard]] std::expected<void, std::string> commit_temporary(const fs::path& temporary,
                                                                const fs::path& destination) {
  if (::rename(temporary.c_str(), destination.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temporary.c_str());
    return std::unexpected(format_path_error(destination, system_error_text(error)));
  }
  return {};
}

}  // namespace

std::string format_path_error(const fs::path& path, std::string_view system_text) {
  std::string text = path_to_string(path);
  text += ": ";
  text += system_text;
  return text;
}

std::string format_path_error(const fs::path& path, const std::error_code& error) {
  return format_path_error(path, error.message());
}

std::expected<std::string, std::string> read_file_bytes(const fs::path& path) {
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO. Symbolic links
  // are followed, and the error texts here carry no path, unlike those of read_text_file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return std::unexpected(system_error_text(errno));
  std::string bytes;
  struct stat metadata {};
  // Opening a folder read-only succeeds, so it has to be turned away here.
  if (::fstat(fd.get(), &metadata) == 0 && S_ISDIR(metadata.st_mode)) {
    return std::unexpected(system_error_text(EISDIR));
  }
  // The size only saves reallocations; reading runs to the end whatever it says, so a file that
  // grew meanwhile is not cut short.
  if (S_ISREG(metadata.st_mode) && metadata.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(metadata.st_size));
  }
  const int error = read_to_end(fd.get(), [&](std::string_view piece) { bytes.append(piece); });
  if (error != 0) return std::unexpected(system_error_text(error));
  return bytes;
}

std::expected<std::string, std::string> read_text_file(const fs::path& path) {
  auto text = read_text_lossy(path);
  if (!text) return std::unexpected(format_path_error(path, text.error()));
  return std::move(*text);
}

std::optional<std::uint64_t> regular_file_size(const fs::path& path) {
  struct stat metadata {};
  // lstat looks at the entry itself, so a symbolic link gives nullopt even when it leads to a
  // regular file. An empty file gives 0.
  if (::lstat(path.c_str(), &metadata) != 0 || !S_ISREG(metadata.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(metadata.st_size);
}

bool entry_exists(const fs::path& path) {
  struct stat metadata {};
  // A dangling symbolic link counts as existing; a path that cannot be examined counts as missing.
  return ::lstat(path.c_str(), &metadata) == 0;
}

std::expected<fs::path, std::string> stage_bytes(const fs::path& destination,
                                                 std::string_view bytes, bool durable) {
  fs::path temporary = temporary_sibling(destination);
  // O_EXCL makes the open fail if the name is already taken, so no existing file is overwritten.
  // The mode is 0644 less the umask, not that of the file being replaced.
  FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  if (!fd.valid()) return std::unexpected(format_path_error(destination, system_error_text(errno)));
  int error = write_all(fd.get(), bytes);
  // Must come before the rename, or a power loss could leave the final name on a file whose
  // content never reached the disk.
  if (error == 0 && durable && ::fsync(fd.get()) != 0) error = errno;
  // close can report a delayed write error, so its result counts too, but an earlier error is
  // kept.
  if (fd.close() != 0 && error == 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(format_path_error(destination, system_error_text(error)));
  }
  return temporary;
}

namespace {

// Whether the file cannot be opened for reading as the copy opens it.
bool unreadable_source(const fs::path& file) {
  FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  return !fd.valid();
}

// stage_copy; with `name_source` a source that cannot be read is what its error names (the
// copy's own text does not say which side failed).
[[nodiscard]] std::expected<fs::path, std::string> stage_copy_of(const fs::path& source,
                                                                 const fs::path& destination,
                                                                 bool durable, bool name_source) {
  fs::path temporary = temporary_sibling(destination);
  if (auto copied = copy_file_keeping_times(source, temporary); !copied) {
    // Probed only after the copy has failed; it changes which path the message names, while the
    // error text stays the copy's own.
    const bool source_failed = name_source && unreadable_source(source);
    return std::unexpected(format_path_error(source_failed ? source : destination, copied.error()));
  }
  if (durable) {
    if (const int error = flush_file(temporary); error != 0) {
      ::unlink(temporary.c_str());
      return std::unexpected(format_path_error(destination, system_error_text(error)));
    }
  }
  return temporary;
}

}  // namespace

std::expected<fs::path, std::string> stage_copy(const fs::path& source, const fs::path& destination,
                                                bool durable) {
  return stage_copy_of(source, destination, durable, true);
}

std::expected<fs::path, std::string> stage_backup(const fs::path& original,
                                                  const fs::path& backup) {
  // A file that already has another name (a hard link the user made, perhaps outside the
  // project) can be written in place through that name; only a copy then keeps the old bytes.
  struct stat metadata {};
  if (::lstat(original.c_str(), &metadata) == 0 && metadata.st_nlink > 1) {
    // Neither flushed nor checked for an unreadable source, so errors name the backup path.
    return stage_copy_of(original, backup, false, false);
  }
  fs::path temporary = temporary_sibling(backup);
  // The link shares the original's data, so no bytes are copied. The backup keeps the old content
  // only if the original is later replaced by a rename; writing into it in place would change
  // both.
  if (::link(original.c_str(), temporary.c_str()) == 0) return temporary;
  const int error = errno;
  // File systems without hard links, a backup folder on another file system, a file with too many
  // names: the backup is a copy. Anything else is a real failure.
  if (error != EPERM && error != EXDEV && error != EMLINK && error != ENOTSUP &&
      error != EOPNOTSUPP) {
    return std::unexpected(format_path_error(backup, system_error_text(error)));
  }
  return stage_copy_of(original, backup, false, false);
}

// True for two hard links to one file as well as for equal paths; false when either cannot be
// examined. Symbolic links are compared as themselves, not by their targets.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat first {};
  struct stat second {};
  return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::expected<void, std::string> commit_staged(const fs::path& staged,
                                               const fs::path& destination) {
  // A failed rename has already tried to remove the staged file, so the caller need not discard
  // it.
  return commit_temporary(staged, destination);
}

// The result is ignored, so a staged file that is already gone does no harm.
void discard_staged(const fs::path& staged) {
  ::unlink(staged.c_str());
}

std::expected<void, std::string> replace_file_with_bytes(const fs::path& destination,
                                                         std::string_view bytes, bool durable) {
  auto staged = stage_bytes(destination, bytes, durable);
  if (!staged) return std::unexpected(staged.error());
  return commit_staged(*staged, destination);
}

std::expected<void, std::string> replace_file_with_copy(const fs::path& source,
                                                        const fs::path& destination, bool durable) {
  auto staged = stage_copy(source, destination, durable);
  if (!staged) return std::unexpected(staged.error());
  return commit_staged(*staged, destination);
}

std::expected<void, std::string> sync_folder(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Flushing the folder makes its entries durable, such as names just renamed into it. When the
  // open fails, fsync is skipped and errno is still the open's.
  if (!fd.valid() || ::fsync(fd.get()) != 0) {
    return std::unexpected(format_path_error(folder, system_error_text(errno)));
  }
  return {};
}

std::expected<void, std::string> sync_file_system(const fs::path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Flushes the whole file system that holds the folder, which covers many files in one call but
  // also waits for unrelated writes.
  if (!fd.valid() || ::syncfs(fd.get()) != 0) {
    return std::unexpected(format_path_error(folder, system_error_text(errno)));
  }
  return {};
}

// The message gives named_as instead of the flushed path, which suits a file that still lies under
// a working name.
std::expected<void, std::string> sync_file(const fs::path& file, const fs::path& named_as) {
  if (const int error = flush_file(file); error != 0) {
    return std::unexpected(format_path_error(named_as, system_error_text(error)));
  }
  return {};
}

std::expected<bool, std::string> files_have_same_content(const fs::path& a, const fs::path& b) {
  FileDescriptor fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fa.valid()) return std::unexpected(format_path_error(a, system_error_text(errno)));
  FileDescriptor fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fb.valid()) return std::unexpected(format_path_error(b, system_error_text(errno)));
  auto same = descriptors_hold_same_bytes(fa.get(), fb.get());
  if (!same) {
    // The comparison reports which side failed to read, so the message can name that file.
    return std::unexpected(
        format_path_error(same.error().inFirst ? a : b, system_error_text(same.error().error)));
  }
  return *same;
}

}  // namespace tolvaric::fmod
