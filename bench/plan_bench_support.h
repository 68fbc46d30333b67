// What the whole-run benchmarks share: a clock, medians, a timed analysis and the generated
// project pair they measure.
#pragma once

#include "bench_clock.h"
#include "fixturegen/scale.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/mod/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvaric::bench {

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0;
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Reads one project as the page would (dates collected for the donor); a failure ends the run.
inline fmod::ProjectInventory analyse(const std::filesystem::path& root, const std::string& label,
                                      double& seconds) {
  const std::atomic<bool> cancel{false};
  const Clock::time_point start = Clock::now();
  auto inventory = fmod::read_project_inventory(root.string(), label, fmod::ProgressCallback{},
                                                {.collectDates = label == "donor"}, cancel);
  seconds = seconds_since(start);
  if (!inventory) {
    std::cerr << "analysis failed: " << inventory.error() << '\n';
    std::exit(1);
  }
  return std::move(*inventory);
}

// The generator's seed of every pair, so that the benchmarks measure the same projects.
inline constexpr std::uint64_t PAIR_SEED = 4200;
inline constexpr std::int64_t DAY_MS = 24LL * 3600 * 1000;

inline void set_time(const std::filesystem::path& path, std::int64_t ms) {
  const auto time = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
  std::filesystem::last_write_time(path, time);
}

// Saves every n-th donor event file again (one byte more, a later time) until `edits` differ from
// the target's; the number edited.
inline std::size_t edit_donor_events(const std::filesystem::path& donor, std::size_t edits,
                                     std::int64_t time_ms) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(donor / "Metadata" / "Event"))
    files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty() || edits == 0) return 0;
  const std::size_t step = std::max<std::size_t>(1, files.size() / edits);
  std::size_t edited = 0;
  for (std::size_t i = 0; i < files.size() && edited < edits; i += step, ++edited) {
    std::string text;
    {
      std::ifstream in(files[i], std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      text = bytes.str();
    }
    std::ofstream(files[i], std::ios::binary | std::ios::trunc) << text << "\n";
    set_time(files[i], time_ms);
  }
  return edited;
}

struct GeneratedPair {
  std::filesystem::path target;
  std::filesystem::path donor;
  std::size_t edits = 0;  // donor event files saved again after the base moment
};

// One generated project written twice into folder/target and folder/donor, the donor with `edits`
// event files saved again three days after the base moment, so that scope "changes" has a date
// baseline and events to transplant. A pair is generated once: the "ready" marker (holding the
// number of edits) lets later runs reuse it. A generation failure ends the run.
inline GeneratedPair prepare_generated_pair(const std::filesystem::path& folder, double scale,
                                            std::size_t edits) {
  GeneratedPair pair{folder / "target", folder / "donor", edits};
  const std::filesystem::path marker = folder / "ready";
  if (std::filesystem::exists(marker)) {
    std::size_t saved = 0;
    if (std::ifstream(marker) >> saved) pair.edits = saved;
    return pair;
  }
  std::filesystem::remove_all(folder);
  const fixturegen::ScaleOptions options;
  for (const std::filesystem::path& root : {pair.target, pair.donor}) {
    std::cerr << "generating " << root << " ...\n";
    auto made = fixturegen::make_scale_project(root, scale, PAIR_SEED, options);
    if (!made) {
      std::cerr << "generation failed: " << made.error() << '\n';
      std::exit(1);
    }
  }
  pair.edits = edit_donor_events(pair.donor, edits, options.time_ms + 3 * DAY_MS);
  std::ofstream(marker) << pair.edits;
  return pair;
}

}  // namespace tolvaric::bench
