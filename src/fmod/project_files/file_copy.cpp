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

// Copies the rest of `in` to `out`; returns 0 or an error number.
int copy_contents(int in, int out) {
  // The kernel copies within the file system (or shares extents) without passing the data
  // through user space; that is what keeps a project copy close to the speed of `cp`.
  bool started = false;
  for (;;) {
    const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
    if (copied == 0) return 0;
    if (copied > 0) {
      started = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (started || !try_plainer_copy(errno)) return errno;
    break;
  }
  for (;;) {
    const ssize_t copied = ::sendfile(out, in, nullptr, std::size_t{1} << 30);
    if (copied == 0) return 0;
    if (copied > 0) {
      started = true;
      continue;
    }
    if (errno == EINTR) continue;
    if (started || !try_plainer_copy(errno)) return errno;
    break;
  }
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t read_bytes = ::read(in, buffer.data(), buffer.size());
    if (read_bytes == 0) return 0;
    if (read_bytes < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    ssize_t written_total = 0;
    while (written_total < read_bytes) {
      const ssize_t written = ::write(out, buffer.data() + written_total,
                                      static_cast<std::size_t>(read_bytes - written_total));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      written_total += written;
    }
  }
}

}  // namespace

std::expected<void, std::string> copy_file_keeping_times(const std::filesystem::path& source,
                                                         const std::filesystem::path& target) {
  // O_NONBLOCK: should the name now be a FIFO, the open must not wait for a writer.
  FileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (in.get() < 0) return std::unexpected(system_error_text(errno));
  struct stat metadata {};
  if (::fstat(in.get(), &metadata) != 0) return std::unexpected(system_error_text(errno));
  if (!S_ISREG(metadata.st_mode)) return std::unexpected(system_error_text(EINVAL));

  const mode_t mode = metadata.st_mode & 0777;
  FileDescriptor out(
      ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode | S_IWUSR));
  if (out.get() < 0) return std::unexpected(system_error_text(errno));

  auto fail = [&](int error) -> std::expected<void, std::string> {
    if (out.get() >= 0) out.close();
    ::unlink(target.c_str());
    return std::unexpected(system_error_text(error));
  };

  if (const int error = copy_contents(in.get(), out.get()); error != 0) return fail(error);
  // The umask may have narrowed the bits given to open. A file system without permissions (FAT,
  // a FUSE file system that keeps none) refuses the call; its files have no bits to keep, and the
  // copy is as good as it can get there.
  if (::fchmod(out.get(), mode) != 0 && !file_system_keeps_no_permissions(errno)) {
    return fail(errno);
  }
  const struct timespec times[2] = {metadata.st_atim, metadata.st_mtim};
  if (::futimens(out.get(), times) != 0) return fail(errno);
  if (out.close() != 0) return fail(errno);
  return {};
}

}  // namespace tolvaric::fmod
