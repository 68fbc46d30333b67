#pragma once
// Whether two open files hold the same bytes: the plan's check that a copy would change nothing,
// and the apply's and the restore's checks that a file already holds what it should.

#include <cstdint>
#include <expected>
#include <optional>

namespace tolvaric::fmod {

// Which side's read failed, and the system's error number.
struct SameBytesReadError {
  bool inFirst = true;
  int error = 0;
};

// Reads both files side by side from their current offsets, a block at a time (the blocks are
// reused by each thread, so nothing is allocated per pair), and stops at the first difference.
// `expected_size` is what the caller already knows of both files' size: one byte past it is asked
// for, so a file of that size takes one read a side and a file that changed since is still read
// to its end. Without it the files are read in whole blocks.
[[nodiscard]] std::expected<bool, SameBytesReadError> descriptors_hold_same_bytes(
    int first, int second, std::optional<std::uint64_t> expected_size = std::nullopt);

}  // namespace tolvaric::fmod
