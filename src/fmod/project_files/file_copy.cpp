#include "fmod/project_files/file_copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "fmod/project_files/file_descriptor.h"
#include "fmod/project_files/system_error.h"

namespace tolvaric::fmod {
namespace {

// Errors after which the next, plainer way of copying is tried: the kernel cannot do this copy
// in place (another file system, a file system without support, an old kernel).
bool try_plainer_copy(int error) {
  return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
         error == ENOTSUP || error == EPERM;
}

// The answers of fchmod on a file system that has no permission bits to set.
bool file_system_keeps_no_permissions(int error) {
  return error == ENOSYS || error == EPERM || error == ENOTSUP || error == EOPNOTSUPP;
}

using Side = FileCopyError::Side;

// Copies the rest of `in` to `out`; returns number 0 or the failure.
FileCopyError copy_contents(int in, int out) {
  // The kernel copies within the file system (or shares extents) without passing the data
  // through user space; that is what keeps a project copy close to the speed of `cp`.
  bool started = false;
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied == 0) return {};
    if (copied > 0) {
      started = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (started || !try_plainer_copy(errno)) return {Side::Unknown, errno};
    break;
  }
  for (;;) {
    const ssize_t copied = ::sendfile(out, in, nullptr, std::size_t{1} << 30);
    if (copied == 0) return {};
    if (copied > 0) {
      started = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (started || !try_plainer_copy(errno)) return {Side::Unknown, errno};
    break;
  }
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t read_bytes = ::read(in, buffer.data(), buffer.size());
    if (read_bytes == 0) return {};
    if (read_bytes < 0) {
      if (errno == EINTR) continue;
      return {Side::Source, errno};
    }
    ssize_t written_total = 0;
    while (written_total < read_bytes) {
      const ssize_t written = ::write(out, buffer.data() + written_total,
                                      static_cast<std::size_t>(read_bytes - written_total));
      if (written < 0) {
        if (errno == EINTR) continue;
        return {Side::Target, errno};
      }
      written_total += written;
    }
  }
}

// How the permission bits reach the copy: set in any case, or only where the new file lacks them
// (one query of the new file instead of a change of it, which the file system must record).
enum class ModeStep { Always, WhereMissing };

[[nodiscard]] std::expected<void, FileCopyError> copy_file(const char* source, const char* target,
                                                           ModeStep mode_step) {
  // O_NONBLOCK: should the name now be a FIFO, the open must not wait for a writer.
  FileDescriptor in(::open(source, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return std::unexpected(FileCopyError{Side::Source, errno});
  struct stat metadata {};
  if (::fstat(in.get(), &metadata) != 0) {
    return std::unexpected(FileCopyError{Side::Source, errno});
  }
  if (!S_ISREG(metadata.st_mode)) return std::unexpected(FileCopyError{Side::Source, EINVAL});

  const mode_t mode = metadata.st_mode & 0777;
  FileDescriptor out(::open(target, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR));
  if (out.get() < 0) return std::unexpected(FileCopyError{Side::Target, errno});

  auto fail = [&](FileCopyError error) -> std::expected<void, FileCopyError> {
    if (out.get() >= 0) out.close();
    ::unlink(target);
    return std::unexpected(error);
  };

  if (const FileCopyError error = copy_contents(in.get(), out.get()); error.number != 0) {
    return fail(error);
  }
  // The umask, or a default access list of the folder, may have narrowed the bits given to open.
  bool set_mode = true;
  if (mode_step == ModeStep::WhereMissing) {
    struct stat made {};
    if (::fstat(out.get(), &made) != 0) return fail({Side::Target, errno});
    set_mode = (made.st_mode & 07777) != mode;
  }
  // A file system without permissions (FAT, a FUSE file system that keeps none) refuses the
  // call; its files have no bits to keep, and the copy is as good as it can get there.
  if (set_mode && ::fchmod(out.get(), mode) != 0 && !file_system_keeps_no_permissions(errno)) {
    return fail({Side::Target, errno});
  }
  const struct timespec times[2] = {metadata.st_atim, metadata.st_mtim};
  if (::futimens(out.get(), times) != 0) return fail({Side::Target, errno});
  if (out.close() != 0) return fail({Side::Target, errno});
  return {};
}

}  // namespace

std::expected<void, std::string> copy_file_keeping_times(const std::filesystem::path& source,
                                                         const std::filesystem::path& target) {
  auto copied = copy_file(source.c_str(), target.c_str(), ModeStep::Always);
  if (!copied) return std::unexpected(system_error_text(copied.error().number));
  return {};
}

std::expected<void, FileCopyError> copy_file_with_times(const char* source, const char* target) {
  return copy_file(source, target, ModeStep::WhereMissing);
}

}  // namespace tolvaric::fmod
