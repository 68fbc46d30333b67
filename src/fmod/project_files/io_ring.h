#pragma once
// Many small files opened, read and closed by the kernel a batch at a time through an io_uring
// ring, for the stages that read tens of thousands of small files (the plan's identical-destination
// check). On a virtual machine every system call pays for its way into the kernel and back, often
// more than for the work itself; a ring pays that once per batch.
//
// Each thread has a ring of its own, made on first use. Where the kernel gives none (too old, or
// rings switched off by the system or a sandbox) the functions answer none and the caller makes
// the calls itself; callers must give the same answers either way, so anything but a plain result
// is left to their usual one-call-at-a-time path.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tolvaric::fmod {

// A name below an open folder (or AT_FDCWD) to open read-only and read from its start, up to
// `length` bytes; with `toEnd`, read once more from where that read stopped, which gives 0 only at
// the end of the file (a pipe with a writer still there answers EAGAIN).
struct NameRead {
  int dirfd = -1;
  const char* name = nullptr;
  std::uint32_t length = 0;
  bool toEnd = false;
};

// The open's error number (0 when it opened); then the bytes read (the system's error number
// negated when the read failed), and those bytes; then what the second read gave (toEnd only).
struct NameReadResult {
  int openError = 0;
  std::int64_t bytes = 0;
  std::string_view data;
  std::int64_t moreBytes = 0;
};

// The most names, and bytes together, one call of read_names_at takes.
inline constexpr std::size_t RING_READS_PER_CALL = 64;
inline constexpr std::size_t RING_READ_BYTES_PER_CALL = std::size_t{1} << 21;

// Opens every name read-only and non-blocking, refusing a link as the last name (O_NOFOLLOW),
// reads up to its length from the start (and once more, for toEnd) and closes it again. The reads
// never wait, neither for a pipe's writer nor for the disk: what is not there yet gives EAGAIN or a
// shorter read, which callers take as a reason to read the file their own way. The results come
// in order, their bytes valid until the thread's next call. None when this thread has no ring, or
// the names or their lengths are more than one call takes.
std::optional<std::span<const NameReadResult>> read_names_at(std::span<const NameRead> names);

// Whether rings may be used in this process (they may unless switched off here): the tests of
// each caller run both ways.
void allow_io_rings(bool allowed);

// Whether this thread has a ring (making it now if it has none yet).
bool io_ring_available();

}  // namespace tolvaric::fmod
