/*
 * Keeps an update package on disk and maps files for reading, each object being the sole owner of
 * its system resource. A PackageFile is created, filled by write() and closed by finish(); its
 * file is deleted when the owner goes, and a move hands that duty over. A MappedFile keeps its
 * pages after the descriptor is closed. Failures come back as texts built from the path and errno.
 */
#include "updates/package_file.h"

#include "updates/file_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace tolvaric::updates {

std::expected<MappedFile, std::string> MappedFile::open(const std::filesystem::path& path) {
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::unexpected(file_error_text(path, errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(file_error_text(path, error));
  }
  const auto size = static_cast<std::size_t>(info.st_size);
  // mmap() rejects a length of 0, so an empty file becomes a null mapping, which the destructor
  // leaves alone.
  if (size == 0) {
    ::close(fd);
    return MappedFile(nullptr, 0);
  }
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  const int error = errno;
  ::close(fd);
  if (data == MAP_FAILED) return std::unexpected(file_error_text(path, error));
  return MappedFile(static_cast<const std::uint8_t*>(data), size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::expected<PackageFile, std::string> PackageFile::create_beside(
    const std::filesystem::path& tree_root) {
  std::string name = tree_root.string() + ".download-XXXXXX";
  // mkostemp() replaces the six X in place, so name then holds the path of the file really
  // created.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return std::unexpected(file_error_text(name, errno));
  return PackageFile(name, fd);
}

PackageFile::PackageFile(PackageFile&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      fd_(std::exchange(other.fd_, -1)),
      size_(std::exchange(other.size_, 0)) {}

PackageFile& PackageFile::operator=(PackageFile&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::exchange(other.path_, {});
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PackageFile::~PackageFile() {
  remove();
}

std::expected<void, std::string> PackageFile::write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) return std::unexpected(file_error_text(path_, EBADF));
  // write() may take fewer bytes than asked: of 100 it may take 60, and the next round offers the
  // other 40.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(file_error_text(path_, errno));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    size_ += static_cast<std::uint64_t>(n);
  }
  return {};
}

std::expected<void, std::string> PackageFile::finish() {
  if (fd_ < 0) return {};
  // fd_ is cleared before close(), so remove() cannot close the same number again, even when this
  // close fails.
  const int fd = std::exchange(fd_, -1);
  if (::close(fd) != 0) return std::unexpected(file_error_text(path_, errno));
  return {};
}

void PackageFile::remove() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace tolvaric::updates
