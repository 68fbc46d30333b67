// Plan time of a game-scale pair whose donor carries the user's own objects, stage by stage,
// next to the two analyses of the same pair.
//
// Both projects come from one generated game-scale definition. The donor adds what a modder
// makes over months: about 500 changed object files (new buses, VCAs and effect presets, and
// edits of the game's own buses, VCAs and presets), a few thousand edited events of which some
// route into the new buses or use the new presets, and a folder of created events. Every donor
// file whose bytes differ from the target's is dated three days after the base moment, so the
// donor has a date baseline and the user's changes. Each figure is the median of several runs on
// a warm cache; stage times come from the plan builder's own breakdown.
//
// usage: bench_plan_user_objects [--runs 3] [--workdir DIR] [--changed-events 2000]

#include "fixturegen/project_writer.h"
#include "fixturegen/scale.h"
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
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
namespace fg = tolvaric::fixturegen;
namespace engine = tolvaric::fmod;
using tolvaric::Json;
using tolvaric::bench::analyse;
using tolvaric::bench::Clock;
using tolvaric::bench::median;
using tolvaric::bench::seconds_since;

namespace {

constexpr std::uint64_t SEED = 4300;

std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Counts {
  std::size_t newObjects = 0;
  std::size_t editedObjects = 0;
  std::size_t editedEvents = 0;
  std::size_t createdEvents = 0;
  std::size_t datedFiles = 0;
};

// The user's work on top of the game's definition.
fg::ProjectDef make_donor(fg::ProjectDef def, std::size_t changed_events, Counts& counts) {
  fg::ProjectBuilder d(std::move(def), "bench-user");
  fg::ProjectDef& s = d.def();
  std::vector<std::string> buses, presets;
  for (int i = 0; i < 240; ++i)
    buses.push_back(d.bus("User bus " + std::to_string(i),
                          i % 4 == 0 || buses.empty() ? std::string() : buses[buses.size() / 2]));
  for (int i = 0; i < 120; ++i)
    presets.push_back(d.effect_preset("User preset " + std::to_string(i)));
  for (int i = 0; i < 50; ++i)
    d.vca("User VCA " + std::to_string(i));
  counts.newObjects = buses.size() + presets.size() + 50;
  // Edits of the game's own objects, up to about 500 changed object files in all.
  std::size_t budget = 500 - counts.newObjects;
  for (auto& bus : s.buses) {
    if (budget == 0) break;
    if (bus.name.starts_with("User ")) continue;
    bus.revision += 1;
    --budget;
  }
  for (auto& vca : s.vcas) {
    if (budget == 0) break;
    if (vca.name.starts_with("User ")) continue;
    vca.revision += 1;
    --budget;
  }
  for (auto& preset : s.effect_presets) {
    if (budget == 0) break;
    if (preset.name.starts_with("User ")) continue;
    preset.revision += 1;
    --budget;
  }
  counts.editedObjects = 500 - counts.newObjects - budget;

  // Edited events: every n-th one; a third of them route into a new bus, a sixth use a new preset.
  const std::size_t step = std::max<std::size_t>(1, s.events.size() / changed_events);
  for (std::size_t i = 0, k = 0; i < s.events.size() && k < changed_events; i += step, ++k) {
    fg::EventDef& e = s.events[i];
    e.revision += 1;
    if (k % 3 == 0) e.output_bus_id = buses[k % buses.size()];
    if (k % 6 == 1) e.effect_preset_ids.push_back(presets[k % presets.size()]);
    ++counts.editedEvents;
  }
  const std::string folder = d.folder_path("User Mods");
  for (int i = 0; i < 50; ++i) {
    d.event("User event " + std::to_string(i), folder,
            {.audio_file_ids = {d.audio_file("mods/user_" + std::to_string(i) + ".wav", 4000)},
             .output_bus_id = buses[static_cast<std::size_t>(i) % buses.size()]});
  }
  counts.createdEvents = 50;
  return d.take();
}

struct Pair {
  fs::path target;
  fs::path donor;
  Counts counts;
};

Pair prepare(const fs::path& workdir, std::size_t changed_events) {
  Pair pair{workdir / "target", workdir / "donor", {}};
  const fs::path marker = workdir / "ready.json";
  if (fs::exists(marker)) {
    const Json saved = Json::parse(slurp(marker));
    pair.counts = {saved["newObjects"], saved["editedObjects"], saved["editedEvents"],
                   saved["createdEvents"], saved["datedFiles"]};
    return pair;
  }
  fs::remove_all(workdir);
  const fg::ScaleOptions options;
  const fg::ProjectDef base = fg::make_scale_def(1, SEED, options);
  const fg::ProjectDef donor = make_donor(base, changed_events, pair.counts);
  fg::FileTimes times;
  times.default_ms = options.time_ms;
  auto target = fg::write_project(base, pair.target, times);
  auto written = fg::write_project(donor, pair.donor, times);
  if (!target || !written) {
    std::cerr << "generation failed: " << (target ? written.error() : target.error()) << '\n';
    std::exit(1);
  }
  // Whatever the user's copy holds differently from the game's is the user's, dated later.
  for (const std::string& file : written->files) {
    const fs::path theirs = pair.target / file;
    if (fs::exists(theirs) && slurp(theirs) == slurp(pair.donor / file)) continue;
    if (auto r = fg::set_file_time_ms(pair.donor / file, options.time_ms + 3 * fg::kDayMs); !r) {
      std::cerr << r.error() << '\n';
      std::exit(1);
    }
    ++pair.counts.datedFiles;
  }
  std::ofstream(marker) << Json{
      {"newObjects", pair.counts.newObjects},
      {"editedObjects", pair.counts.editedObjects},
      {"editedEvents", pair.counts.editedEvents},
      {"createdEvents", pair.counts.createdEvents},
      {"datedFiles",
       pair.counts.datedFiles}}.dump();
  return pair;
}

Json measure(const Pair& pair, int runs) {
  std::vector<double> target_seconds, donor_seconds;
  engine::ProjectInventory target, donor;
  for (int i = 0; i <= runs; ++i) {  // the first round warms the cache and is not counted
    double t = 0, d = 0;
    target = analyse(pair.target, "target", t);
    donor = analyse(pair.donor, "donor", d);
    if (i > 0) {
      target_seconds.push_back(t);
      donor_seconds.push_back(d);
    }
  }
  Json report = Json::object();
  report["events"] = target.summary.eventCount;
  report["donorBaseline"] = donor.baseline.has_value();
  report["changedObjectFiles"] = donor.userChanges ? donor.userChanges->objects.size() : 0;
  report["changedEvents"] = donor.userChanges ? donor.userChanges->events : 0;
  report["generated"] = Json{{"newObjects", pair.counts.newObjects},
                             {"editedObjects", pair.counts.editedObjects},
                             {"editedEvents", pair.counts.editedEvents},
                             {"createdEvents", pair.counts.createdEvents},
                             {"datedFiles", pair.counts.datedFiles}};
  report["analysisTargetSeconds"] = median(target_seconds);
  report["analysisDonorSeconds"] = median(donor_seconds);
  const double analyses = median(target_seconds) + median(donor_seconds);

  for (const char* scope : {"changes", "aggressive"}) {
    std::vector<double> totals;
    std::map<std::string, std::vector<double>> stages;
    Json counts;
    for (int i = 0; i <= runs; ++i) {
      const std::atomic<bool> cancel{false};
      engine::PlanStageTimes times;
      const Clock::time_point start = Clock::now();
      auto plan =
          engine::build_migration_plan_timed(target, donor, std::nullopt, std::string(scope),
                                             engine::ProgressCallback{}, cancel, times);
      const double total = seconds_since(start);
      if (!plan) {
        std::cerr << "plan failed: " << plan.error() << '\n';
        std::exit(1);
      }
      counts = Json{{"operations", plan->summary.operations},
                    {"userObjectOperations", plan->summary.userObjectOperations},
                    {"eventXmlOperations", plan->summary.eventXmlOperations},
                    {"createdEvents", plan->summary.createdEvents},
                    {"skippedUnchanged", plan->summary.skippedUnchanged},
                    {"leftBehind", plan->summary.leftBehind}};
      if (i == 0) continue;
      totals.push_back(total);
      std::map<std::string, double> run;
      for (const auto& [name, seconds] : times.stages)
        run[name] += seconds;
      for (const auto& [name, seconds] : run)
        stages[name].push_back(seconds);
    }
    Json entry = counts;
    entry["planSeconds"] = median(totals);
    for (const auto& [name, values] : stages)
      entry["stageSeconds"][name] = median(values);
    entry["planToAnalysesRatio"] = median(totals) / analyses;
    report["plan"][scope] = entry;
  }
  return report;
}

}  // namespace

constexpr const char* USAGE =
    "usage: bench_plan_user_objects [--runs 3] [--workdir DIR] [--changed-events 2000]\n";

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc % 2 == 0) {
    std::cerr << USAGE;
    return 2;
  }
  int runs = 3;
  fs::path workdir = fs::temp_directory_path() / "tolvaric-bench-plan-user-objects";
  std::size_t changed_events = 2000;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--workdir") {
      workdir = value;
    } else if (name == "--changed-events") {
      changed_events = static_cast<std::size_t>(std::atol(value.c_str()));
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  const Pair pair = prepare(workdir, changed_events);
  std::cout << tolvaric::to_pretty_json(measure(pair, runs)) << '\n';
  return 0;
}
