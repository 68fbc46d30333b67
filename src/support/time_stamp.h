#pragma once
// Clock readings in the forms the engine writes: milliseconds since 1970 and UTC text stamps.

#include <cstdint>
#include <filesystem>
#include <string>

namespace tolvaric {

// The current UTC time in milliseconds since 1970-01-01.
std::int64_t now_unix_ms();

// "%Y-%m-%dT%H:%M:%S.mmmZ" for a time in milliseconds since 1970 (UTC).
std::string format_utc_timestamp(std::int64_t unix_ms);

// A file time in milliseconds since 1970 as a 64-bit float ((seconds + nanoseconds / 1e9) x 1000);
// 0 for times before 1970.
double file_time_to_ms(std::filesystem::file_time_type time);

}  // namespace tolvaric
