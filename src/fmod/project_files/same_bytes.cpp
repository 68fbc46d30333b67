#include "fmod/project_files/same_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

namespace tolvaric::fmod {

namespace {

// Big enough that most assets take one read a side.
constexpr std::size_t COMPARE_BLOCK = std::size_t{1} << 18;

// Up to `size` bytes, fewer only at the end of the file, with at least one read; once `enough`
// bytes are in, a short read is taken as the end (a regular file gives a short read only there),
// which saves the read that would only report it. The error number on failure.
[[nodiscard]] std::expected<std::size_t, int> read_up_to(int fd, char* into, std::size_t size,
                                                         std::size_t enough) {
  std::size_t got = 0;
  do {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    got += static_cast<std::size_t>(n);
  } while (got < size && got < enough);
  return got;
}

}  // namespace

std::expected<bool, SameBytesReadError> descriptors_hold_same_bytes(
    int first, int second, std::optional<std::uint64_t> expected_size) {
  thread_local std::vector<char> first_block(COMPARE_BLOCK);
  thread_local std::vector<char> second_block(COMPARE_BLOCK);
  // Bytes still expected, plus the one that tells the end; zero once the size is used up or when
  // it is not known, and then whole blocks are asked for.
  std::uint64_t expected_left = expected_size ? *expected_size + 1 : 0;
  for (;;) {
    const std::size_t want =
        expected_left > 0
            ? static_cast<std::size_t>(std::min<std::uint64_t>(expected_left, COMPARE_BLOCK))
            : COMPARE_BLOCK;
    const std::size_t enough = expected_left > 0 && want == expected_left ? want - 1 : want;
    auto from_first = read_up_to(first, first_block.data(), want, enough);
    if (!from_first) return std::unexpected(SameBytesReadError{true, from_first.error()});
    auto from_second = read_up_to(second, second_block.data(), want, enough);
    if (!from_second) return std::unexpected(SameBytesReadError{false, from_second.error()});
    if (*from_first != *from_second ||
        std::memcmp(first_block.data(), second_block.data(), *from_first) != 0) {
      return false;
    }
    if (*from_first < want) return true;
    expected_left -= std::min<std::uint64_t>(expected_left, want);
  }
}

}  // namespace tolvaric::fmod
