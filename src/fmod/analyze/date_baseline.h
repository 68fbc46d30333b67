#pragma once
// The base version of a project, found from file times: the moment at which most of its files were
// last written. Every file written outside that moment (give or take the change tolerance) counts
// as the user's.

#include "fmod/project_files/baseline_records.h"

#include <cstdint>
#include <optional>
#include <span>

namespace tolvaric::fmod {

// Fewer file times give no baseline.
inline constexpr std::uint64_t BASELINE_MIN_SAMPLES = 500;
// Least share of the file times that the base moment must hold.
inline constexpr double BASELINE_MIN_SHARE = 0.6;
// Largest gap between two neighbouring times inside one run.
inline constexpr double BASELINE_GAP_MS = 60000.0;
// Largest span of a run that may be the base moment.
inline constexpr double BASELINE_MAX_SPAN_MS = 3600000.0;

// Samples are file times in ms since 1970, in the reader's order: event files, then AudioFile
// metadata files, then asset files. The order breaks ties between equally heavy seconds (the
// second met first wins), so event files outweigh the rest.
std::optional<DateBaseline> compute_date_baseline(std::span<const double> samples);

}  // namespace tolvaric::fmod
