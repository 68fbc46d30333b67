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

}  // namespace tolvaric::fmod
