#pragma once
// Projects at the game's scale (about 4,200 events, 20,000 AudioFiles with one asset file each,
// 50 AudioTables) or any multiple of it, for benchmarks and load tests. Asset files are small
// placeholders (a few hundred bytes to 16 KiB, log-uniform) so that the ten-times project stays
// near 2 GB on disk; metadata files have the sizes of the real projects' files.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "fixturegen/project_def.h"
#include "fixturegen/project_writer.h"
#include "support/json_fwd.h"

namespace tolvaric::fixturegen {

// The counts of a scale-1 project.
inline constexpr std::size_t kGameEvents = 4200;
inline constexpr std::size_t kGameAudioFiles = 20000;
inline constexpr std::size_t kGameAudioTables = 50;
inline constexpr std::size_t kGameTableFilesPerTable = 40;

struct ScaleOptions {
  std::int64_t time_ms = kDefaultBaseTimeMs;  // every file gets this time
  std::uint64_t max_asset_bytes = std::uint64_t{16} * 1024;
  std::uint64_t min_asset_bytes = 200;
};

struct ScaleCounts {
  std::size_t events = 0;
  std::size_t nested_events = 0;
  std::size_t programmer_events = 0;
  std::size_t audio_files = 0;
  std::size_t asset_files = 0;  // AudioFile assets plus AudioTable files (all below Assets/)
  std::size_t table_files = 0;
  std::size_t audio_tables = 0;
  std::size_t banks = 0;
  std::size_t event_folders = 0;  // the master folder included
  std::size_t cache_pdc = 0;
  std::uint64_t asset_bytes = 0;
};

struct ScaleProject {
  std::filesystem::path root;
  double scale = 1;
  std::uint64_t seed = 0;
  ScaleCounts counts;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  double write_seconds = 0;
  Json to_json() const;
};

// The def alone (no files), with its counts.
ProjectDef make_scale_def(double scale, std::uint64_t seed, const ScaleOptions& options = {});
ScaleCounts count_def(const ProjectDef& def);

// Writes the project into folder (absent or empty).
std::expected<ScaleProject, std::string> make_scale_project(const std::filesystem::path& folder,
                                                            double scale, std::uint64_t seed,
                                                            const ScaleOptions& options = {});

}  // namespace tolvaric::fixturegen
