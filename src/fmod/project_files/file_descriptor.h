#pragma once
// An open file descriptor owned by one scope: closed when the scope ends, or earlier by close()
// where the caller wants to see the result.

#include <unistd.h>

#include <array>
#include <cerrno>
#include <string_view>

namespace tolvaric::fmod {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that a late write error (network file systems report them here) is seen.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Reads the descriptor to its end in pieces of 64 KiB, handing each to `piece` (a call
// interrupted by a signal is made again). Returns 0, or the errno of the read that failed.
template <class Piece>
int read_to_end(int fd, Piece&& piece) {
  std::array<char, 1 << 16> buffer;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got == 0) return 0;
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
}

}  // namespace tolvaric::fmod
