// Timing helpers the plan benchmarks share: a clock, medians and a timed analysis.
#pragma once

#include "fmod/analyze/project_reader.h"
#include "fmod/mod/progress.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace tolvaric::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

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

}  // namespace tolvaric::bench
