// Plan time on generated project pairs at the game's scale (and, on request, ten times that),
// next to the time of the two analyses that precede it on the same pair.
//
// The pair is one generated project written twice: the target as it is, the donor with a few
// thousand event files edited after the base moment (a byte changed, the time set three days
// later), so the donor has a date baseline and the plan has changed events to transplant. Each
// figure is the median of several runs on a warm cache; the plan is split into its stages from
// its progress records. The goal we track: the plan costs less than the two analyses.
//
// usage: bench_plan [--scales 1,10] [--runs 3] [--workdir DIR] [--changed-per-scale 2000]

#include "fmod/analyze/project_reader.h"
#include "fmod/mod/progress.h"
#include "fmod/plan/build_plan.h"
#include "plan_bench_support.h"
#include "support/json.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tolvaric::Json;
using tolvaric::bench::analyse;
using tolvaric::bench::Clock;
using tolvaric::bench::median;
using tolvaric::bench::seconds_since;
namespace engine = tolvaric::fmod;

namespace {

using Pair = tolvaric::bench::GeneratedPair;

Pair prepare(const fs::path& workdir, double scale, std::size_t changed) {
  return tolvaric::bench::prepare_generated_pair(
      workdir / ("scale-" + std::to_string(static_cast<int>(scale))), scale, changed);
}

struct Timed {
  double seconds = 0;
  std::map<std::string, double> stageStart;
};

Json measure(const Pair& pair, int runs) {
  std::vector<double> target_seconds;
  std::vector<double> donor_seconds;
  engine::ProjectInventory target;
  engine::ProjectInventory donor;
  for (int i = 0; i <= runs; ++i) {  // the first round warms the cache and is not counted
    double t = 0;
    double d = 0;
    target = analyse(pair.target, "target", t);
    donor = analyse(pair.donor, "donor", d);
    if (i > 0) {
      target_seconds.push_back(t);
      donor_seconds.push_back(d);
    }
  }
  Json report = Json::object();
  report["events"] = target.summary.eventCount;
  report["changedDonorEvents"] = pair.edits;
  report["analysisTargetSeconds"] = median(target_seconds);
  report["analysisDonorSeconds"] = median(donor_seconds);
  const double analyses = median(target_seconds) + median(donor_seconds);

  for (const char* scope : {"changes", "aggressive"}) {
    std::vector<double> totals;
    std::map<std::string, std::vector<double>> stages;
    std::uint64_t operations = 0;
    for (int i = 0; i <= runs; ++i) {
      std::mutex mutex;
      std::map<std::string, double> first_seen;
      const Clock::time_point start = Clock::now();
      const engine::ProgressCallback progress = [&](const engine::Progress& record) {
        const double at = seconds_since(start);
        std::lock_guard lock(mutex);
        first_seen.emplace(record.stageKey.value_or(""), at);
      };
      const std::atomic<bool> cancel{false};
      auto plan = engine::build_migration_plan(target, donor, std::nullopt, std::string(scope),
                                               progress, cancel);
      const double total = seconds_since(start);
      if (!plan) {
        std::cerr << "plan failed: " << plan.error() << '\n';
        std::exit(1);
      }
      operations = plan->summary.operations;
      if (i == 0) continue;
      totals.push_back(total);
      const double references = first_seen.at("plan-references");
      const double compare = first_seen.at("plan-compare");
      stages["selection"].push_back(references);
      stages["references-to-operations"].push_back(compare - references);
      stages["identical-check-and-finish"].push_back(total - compare);
    }
    Json entry = Json::object();
    entry["operations"] = operations;
    entry["planSeconds"] = median(totals);
    for (const auto& [name, values] : stages)
      entry["stages"][name] = median(values);
    entry["planToAnalysesRatio"] = median(totals) / analyses;
    report["plan"][scope] = entry;
  }
  return report;
}

std::vector<double> parse_scales(const std::string& text) {
  std::vector<double> scales;
  std::stringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');)
    scales.push_back(std::stod(item));
  return scales;
}

}  // namespace

constexpr const char* USAGE =
    "usage: bench_plan [--scales 1,10] [--runs 3] [--workdir DIR] [--changed-per-scale 2000]\n";

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc % 2 == 0) {
    std::cerr << USAGE;
    return 2;
  }
  std::vector<double> scales = {1};
  int runs = 3;
  fs::path workdir = fs::temp_directory_path() / "tolvaric-bench-plan";
  std::size_t changed_per_scale = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--scales") {
      scales = parse_scales(value);
    } else if (name == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--workdir") {
      workdir = value;
    } else if (name == "--changed-per-scale") {
      changed_per_scale = static_cast<std::size_t>(std::atol(value.c_str()));
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  Json all = Json::object();
  for (double scale : scales) {
    const Pair pair = prepare(
        workdir, scale, static_cast<std::size_t>(static_cast<double>(changed_per_scale) * scale));
    all["scale-" + std::to_string(static_cast<int>(scale))] = measure(pair, runs);
    std::cout << tolvaric::to_pretty_json(all) << '\n';
  }
  return 0;
}
