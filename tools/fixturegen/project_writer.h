#pragma once
// Writes a ProjectDef as a project folder and sets every file's modification time afterwards,
// the way a scenario needs it (a copy or checkout would otherwise give every file one time).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixturegen/project_def.h"

namespace tolvaric::fixturegen {

// 2024-03-01 12:00:00 UTC: the default moment of a generated base version. A whole second, so
// that a baseline found by the per-second count starts exactly here.
inline constexpr std::int64_t kDefaultBaseTimeMs = 1709294400000;
inline constexpr std::int64_t kDayMs = 86400000;

struct FileTimes {
  std::int64_t default_ms = kDefaultBaseTimeMs;
  // When above 0, the files without their own time are spread evenly over
  // [default_ms, default_ms + spread_ms] in write order, as a slow copy leaves them.
  std::int64_t spread_ms = 0;
  // Times of single files by relative path; these win over the default.
  std::map<std::string, std::int64_t> by_path;
};

struct WrittenProject {
  std::filesystem::path root;
  std::vector<std::string> files;                // relative paths, in write order
  std::map<std::string, std::int64_t> times_ms;  // the time each file was given
  std::uint64_t bytes = 0;
};

// Writes the project into folder, which must be absent or empty (the generator never mixes its
// files with others). Files are rendered and written by several threads.
std::expected<WrittenProject, std::string> write_project(const ProjectDef& def,
                                                         const std::filesystem::path& folder,
                                                         const FileTimes& times = {});

// Sets a file's access and modification times (milliseconds since 1970, UTC), not following a
// final symbolic link.
std::expected<void, std::string> set_file_time_ms(const std::filesystem::path& path,
                                                  std::int64_t ms);

}  // namespace tolvaric::fixturegen
