#pragma once
// Copies one file the way the engine's project copies need it: the data, the permission bits and
// the last-write time of the source, never onto an existing file, never through a link.

#include <expected>
#include <filesystem>
#include <string>

namespace tolvaric::fmod {

// Copies source to a new file at target. Fails with the system's error text alone when the
// source cannot be read (a link or anything but a regular file counts as unreadable), the target
// exists or cannot be written. Where the file system keeps no permission bits, the copy keeps the
// data and the time alone. A target left half-written by a failure is removed again, so a
// failed copy never leaves a file that looks complete.
[[nodiscard]] std::expected<void, std::string> copy_file_keeping_times(
    const std::filesystem::path& source, const std::filesystem::path& target);

// Why copy_file_with_times failed: the system's error number and the side it belongs to, where
// the failing call tells (an open, a query or a read of the source; the creation or a write of
// the target). The data's in-kernel copy does not tell; `side` is then Unknown.
struct FileCopyError {
  enum class Side { Source, Target, Unknown };
  Side side = Side::Unknown;
  int number = 0;
};

// copy_file_keeping_times for a copy of many files, at the system's cost of one: the source is
// queried once, after it is opened, and the permission bits are set only where the new file did
// not already get them when it was made. Same result and same refusals.
[[nodiscard]] std::expected<void, FileCopyError> copy_file_with_times(const char* source,
                                                                      const char* target);

}  // namespace tolvaric::fmod
