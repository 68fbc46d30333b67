#pragma once
// File times as the engine stores and compares them: ms since 1970-01-01 UTC as a 64-bit float
// that keeps the sub-millisecond part, 0 when the time is unknown or lies before 1970.

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>

namespace tolvaric::fmod {

double time_spec_to_ms(const struct timespec& time);

// The last-write time of a file's metadata record.
double modified_time_ms(const struct stat& metadata);

// Metadata of a file, following links; none when the system gives none.
std::optional<struct stat> file_metadata(const std::filesystem::path& path);

}  // namespace tolvaric::fmod
