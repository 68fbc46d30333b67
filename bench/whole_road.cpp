// The whole road a modder takes, through the engine's command-line tool, next to what the same
// person would do by hand on the same generated pair in the same run:
//
//   plan --scope changes (analyse both, compare, plan)     versus  diff -rq TARGET DONOR
//   apply --mode copy --scope changes                      versus  cp -a TARGET OUT
//   apply --mode direct --scope changes (on a fresh copy)  versus  the copy apply
//   analysis (library)                                     versus  reading every metadata byte
//                                                                  once + stat of every asset
//   plan builder in every scope (library)                  versus  the two analyses
//   analyze on one processor                               versus  on every processor given
//   read-everything baseline split over threads, one processor versus every processor given
//
// The pair is one generated project written twice, the donor with `edits` event files saved
// again by the user after the base moment (three days later), so that scope "changes" has a
// date baseline and thousands of events to transplant. Pairs are kept in the work folder between
// runs. Every figure is the median of several runs after one warm-up, on a warm cache; each
// process figure also carries its CPU seconds and peak memory from the kernel. Ratios, not
// seconds, are what we track; the machine's load is printed with them.
//
// usage: bench_whole_road [--scales 1,10] [--runs 3] [--warmup 1] [--workdir DIR]
//                         [--edits-per-scale 3000] [--one-cpu 2] [--many-cpus 2-7]
//                         [--engine PATH] [--library 1] [--process 1] [--baseline 1]

#include "fmod/analyze/project_reader.h"
#include "fmod/plan/build_plan.h"
#include "plan_bench_support.h"
#include "process_run.h"
#include "read_baseline.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using tolvaric::bench::Clock;
using tolvaric::bench::load_average;
using tolvaric::bench::median;
using tolvaric::bench::parse_cpus;
using tolvaric::bench::ProcessRun;
using tolvaric::bench::run_process;
using tolvaric::bench::seconds_since;
namespace engine = tolvaric::fmod;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::cerr << what << '\n';
  std::exit(1);
}

// The medians of several runs of one process.
struct Figure {
  double wall = 0;
  double cpu = 0;
  long peakKiB = 0;
};

Figure median_of(const std::vector<ProcessRun>& runs) {
  std::vector<double> walls;
  std::vector<double> cpus;
  Figure figure;
  for (const ProcessRun& run : runs) {
    walls.push_back(run.wall);
    cpus.push_back(run.cpu);
    figure.peakKiB = std::max(figure.peakKiB, run.peakKiB);
  }
  figure.wall = median(walls);
  figure.cpu = median(cpus);
  return figure;
}

// Runs not counted before the counted ones (0 on a pair so big that one run is all there is time
// for; the cache is then warmed by the runs before it).
int warmup_runs = 1;

// Runs `prepare` (untimed), then the command, then `clean` (untimed), warmup_runs times to warm
// up and then `runs` times; a status other than the expected ones ends the benchmark.
template <class Prepare, class Clean>
Figure measure_process(const std::vector<std::string>& argv, int runs, const std::vector<int>& cpus,
                       std::vector<int> expected_status, Prepare prepare, Clean clean) {
  std::vector<ProcessRun> counted;
  for (int i = 1 - warmup_runs; i <= runs; ++i) {
    prepare();
    const ProcessRun run = run_process(argv, cpus);
    clean();
    if (std::find(expected_status.begin(), expected_status.end(), run.status) ==
        expected_status.end()) {
      std::string line;
      for (const std::string& arg : argv)
        line += arg + " ";
      fail("exit status " + std::to_string(run.status) + " from " + line);
    }
    if (i > 0) counted.push_back(run);
  }
  return median_of(counted);
}

Figure measure_process(const std::vector<std::string>& argv, int runs,
                       const std::vector<int>& cpus = {}) {
  return measure_process(
      argv, runs, cpus, {0}, [] {}, [] {});
}

using Pair = tolvaric::bench::GeneratedPair;

double ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

void print_figure(const char* name, const Figure& figure) {
  std::printf("  %-40s %8.3f s wall %8.3f s cpu %8.1f MiB peak\n", name, figure.wall, figure.cpu,
              static_cast<double>(figure.peakKiB) / 1024);
}

void print_ratio(const char* name, double value, const char* goal) {
  std::printf("  %-52s %6.2f   (goal %s)\n", name, value, goal);
}

struct Options {
  int runs = 3;
  fs::path workdir = "/tmp/bench-w20";
  std::size_t editsPerScale = 3000;
  std::vector<int> oneCpu = {2};
  std::vector<int> manyCpus = parse_cpus("2-7");
  std::string engineProgram = TOLVARIC_ENGINE_PROGRAM;
  // Off: only the command-line figures (the library figures belong to this build alone, whatever
  // --engine names).
  bool library = true;
  // Off: only the library figures (quicker while working on the plan builder).
  bool process = true;
  // Off: no parallel read-everything baseline.
  bool baseline = true;
};

// Waits before the next timed run inside this process. The engine frees what a run built for
// itself on a thread of its own, after the run returns; run back to back, the next run would share
// the allocator with that freeing, which no user's single analysis or plan ever does (at game
// scale it took the plan's first stage from 0.007 s to 0.025 s). The freeing takes less time than
// the building did, so waiting as long as the run took (at least 0.1 s) lets it end.
void let_freeing_end(double run_seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(std::max(run_seconds, 0.1)));
}

// The analyses and the plan builder inside this process, where the plan can be timed apart from
// the analyses that feed it; each run starts once the one before has been freed.
void measure_in_library(const Pair& pair, int runs) {
  std::vector<double> baseline_seconds;
  std::vector<double> target_seconds;
  std::vector<double> donor_seconds;
  engine::ProjectInventory target;
  engine::ProjectInventory donor;
  for (int i = 1 - warmup_runs; i <= runs; ++i) {
    const Clock::time_point start = Clock::now();
    tolvaric::bench::run_baseline(pair.target);
    const double baseline = seconds_since(start);
    double t = 0;
    double d = 0;
    let_freeing_end(baseline);
    target = tolvaric::bench::analyse(pair.target, "target", t);
    let_freeing_end(t);
    donor = tolvaric::bench::analyse(pair.donor, "donor", d);
    let_freeing_end(d);
    if (i <= 0) continue;
    baseline_seconds.push_back(baseline);
    target_seconds.push_back(t);
    donor_seconds.push_back(d);
  }
  const double analyses = median(target_seconds) + median(donor_seconds);
  std::printf("  library: baseline %.3f s, analysis target %.3f s, donor %.3f s\n",
              median(baseline_seconds), median(target_seconds), median(donor_seconds));
  print_ratio("analysis (target) / read-everything baseline",
              ratio(median(target_seconds), median(baseline_seconds)), "<= 1.3");
  for (const char* scope : {"changes", "audio_table", "aggressive"}) {
    std::vector<double> seconds;
    // Stage name -> its seconds in each counted run, in the plan's stage order.
    std::vector<std::pair<std::string, std::vector<double>>> stages;
    std::size_t operations = 0;
    for (int i = 1 - warmup_runs; i <= runs; ++i) {
      const std::atomic<bool> cancel{false};
      engine::PlanStageTimes times;
      const Clock::time_point start = Clock::now();
      auto plan =
          engine::build_migration_plan_timed(target, donor, std::nullopt, std::string(scope),
                                             engine::ProgressCallback{}, cancel, times);
      const double elapsed = seconds_since(start);
      if (!plan) fail("plan failed: " + plan.error());
      operations = plan->operations.size();
      { const engine::MigrationPlan freed = std::move(*plan); }
      let_freeing_end(elapsed);
      if (i <= 0) continue;
      seconds.push_back(elapsed);
      for (const auto& [stage, stage_seconds] : times.stages) {
        auto it = std::find_if(stages.begin(), stages.end(),
                               [&](const auto& entry) { return entry.first == stage; });
        if (it == stages.end()) it = stages.insert(stages.end(), {stage, {}});
        // A stage timed in two pieces counts once per run.
        if (it->second.size() < seconds.size()) it->second.push_back(0);
        it->second.back() += stage_seconds;
      }
    }
    const std::string name = std::string("plan \"") + scope + "\" / the two analyses";
    std::printf("  library: plan %-12s %.3f s, %zu operations; stages:", scope, median(seconds),
                operations);
    for (const auto& [stage, values] : stages)
      std::printf(" %s %.3f", stage.c_str(), median(values));
    std::printf("\n");
    print_ratio(name.c_str(), ratio(median(seconds), analyses), "<= 1.0");
  }
}

void measure_processes(const Pair& pair, const Options& options, const fs::path& scratch);

void set_own_cpus(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus)
    CPU_SET(cpu, &set);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) fail("sched_setaffinity failed");
}

// What the machine itself allows: the read-everything baseline in one thread and split over as many
// threads as there are processors given, on one processor and on all of them. No analysis can
// scale better than the baseline does.
void measure_parallel_baseline(const Pair& pair, const Options& options) {
  cpu_set_t before;
  CPU_ZERO(&before);
  ::sched_getaffinity(0, sizeof before, &before);
  const std::size_t threads = options.manyCpus.size();
  auto timed = [&](const std::vector<int>& cpus, std::size_t thread_count) {
    set_own_cpus(cpus);
    std::vector<double> seconds;
    for (int i = 1 - warmup_runs; i <= options.runs; ++i) {
      const Clock::time_point start = Clock::now();
      if (thread_count == 0) {
        tolvaric::bench::run_baseline(pair.donor);
      } else {
        tolvaric::bench::run_baseline_parallel(pair.donor, thread_count);
      }
      if (i > 0) seconds.push_back(seconds_since(start));
    }
    return median(seconds);
  };
  const double serial_one = timed(options.oneCpu, 0);
  const double parallel_one = timed(options.oneCpu, threads);
  const double parallel_many = timed(options.manyCpus, threads);
  ::sched_setaffinity(0, sizeof before, &before);
  std::printf(
      "  baseline (donor): one thread on one processor %.3f s; %zu threads on one %.3f s, on %zu "
      "processors %.3f s\n",
      serial_one, threads, parallel_one, options.manyCpus.size(), parallel_many);
  print_ratio("read-everything baseline, one processor / every processor",
              ratio(parallel_one, parallel_many), "the machine's own limit");
  print_ratio("read-everything baseline, one thread / split on every processor",
              ratio(serial_one, parallel_many), "the machine's own limit");
}

void measure_scale(double scale, const Options& options) {
  const Pair pair = tolvaric::bench::prepare_generated_pair(
      options.workdir / ("pair-" + std::to_string(static_cast<int>(scale))), scale,
      static_cast<std::size_t>(static_cast<double>(options.editsPerScale) * scale));
  // Its own scratch folder, so that two runs on one work folder never remove each other's copies.
  const fs::path scratch = options.workdir / ("scratch-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const int runs = options.runs;
  std::printf("scale %.0f: %zu donor events edited; load at start %s\n", scale, pair.edits,
              load_average().c_str());
  if (options.baseline) measure_parallel_baseline(pair, options);
  if (options.process) measure_processes(pair, options, scratch);
  if (options.library) measure_in_library(pair, runs);
  std::printf("  load at end %s\n", load_average().c_str());
  std::fflush(stdout);
  fs::remove_all(scratch);
}

// The engine's command-line tool and the by-hand tools, each as its own process.
void measure_processes(const Pair& pair, const Options& options, const fs::path& scratch) {
  const std::string target = pair.target.string();
  const std::string donor = pair.donor.string();
  const std::string& program = options.engineProgram;
  const int runs = options.runs;

  const Figure diff = measure_process(
      {"diff", "-rq", target, donor}, runs, {}, {0, 1}, [] {}, [] {});
  const fs::path cp_out = scratch / "cp";
  const Figure cp = measure_process(
      {"cp", "-a", target, cp_out.string()}, runs, {}, {0}, [] {}, [&] { fs::remove_all(cp_out); });
  const Figure analyze_target =
      measure_process({program, "analyze", target, "--label", "target"}, runs);
  const Figure analyze_donor =
      measure_process({program, "analyze", donor, "--label", "donor"}, runs);
  const Figure analyze_one =
      measure_process({program, "analyze", donor, "--label", "donor"}, runs, options.oneCpu);
  const Figure analyze_many =
      measure_process({program, "analyze", donor, "--label", "donor"}, runs, options.manyCpus);
  const Figure plan_changes =
      measure_process({program, "plan", target, donor, "--scope", "changes"}, runs);
  const fs::path copy_out = scratch / "copy";
  const Figure copy_apply = measure_process(
      {program, "apply", target, donor, "--mode", "copy", "--scope", "changes", "--output",
       copy_out.string()},
      runs, {}, {0}, [&] { fs::create_directories(copy_out); }, [&] { fs::remove_all(copy_out); });
  const fs::path direct_target = scratch / "direct";
  const Figure direct_apply = measure_process(
      {program, "apply", direct_target.string(), donor, "--mode", "direct", "--scope", "changes"},
      runs, {}, {0},
      [&] {
        if (run_process({"cp", "-a", target, direct_target.string()}, {}).status != 0) {
          fail("cp -a of the target failed");
        }
      },
      [&] { fs::remove_all(direct_target); });

  print_figure("diff -rq TARGET DONOR", diff);
  print_figure("cp -a TARGET OUT", cp);
  print_figure("analyze target", analyze_target);
  print_figure("analyze donor", analyze_donor);
  print_figure("analyze donor, one processor", analyze_one);
  print_figure("analyze donor, every processor given", analyze_many);
  print_figure("plan --scope changes", plan_changes);
  print_figure("apply --mode copy --scope changes", copy_apply);
  print_figure("apply --mode direct --scope changes", direct_apply);
  print_ratio("plan \"changes\" (whole road) / diff -rq", ratio(plan_changes.wall, diff.wall),
              "<= 1.0");
  print_ratio("copy apply / cp -a", ratio(copy_apply.wall, cp.wall), "<= 1.5");
  print_ratio("direct apply / copy apply", ratio(direct_apply.wall, copy_apply.wall), "<= 1.0");
  print_ratio("analyze, one processor / every processor (speed-up)",
              ratio(analyze_one.wall, analyze_many.wall), ">= 4 on 8");
  print_ratio("analyze CPU seconds, every processor / one",
              ratio(analyze_many.cpu, analyze_one.cpu), "about 1");
}

}  // namespace

constexpr const char* USAGE =
    "usage: bench_whole_road [--scales 1,10] [--runs 3] [--warmup 1] [--workdir DIR]\n"
    "                        [--edits-per-scale 3000] [--one-cpu 2] [--many-cpus 2-7]\n"
    "                        [--engine PATH] [--library 1] [--process 1] [--baseline 1]\n";

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc % 2 == 0) {
    std::cerr << USAGE;
    return 2;
  }
  std::vector<double> scales = {1, 10};
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--scales") {
      scales.clear();
      std::stringstream stream(value);
      for (std::string item; std::getline(stream, item, ',');)
        scales.push_back(std::stod(item));
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--workdir") {
      options.workdir = value;
    } else if (name == "--warmup") {
      warmup_runs = std::max(0, std::atoi(value.c_str()));
    } else if (name == "--edits-per-scale") {
      options.editsPerScale = static_cast<std::size_t>(std::atol(value.c_str()));
    } else if (name == "--one-cpu") {
      options.oneCpu = parse_cpus(value);
    } else if (name == "--many-cpus") {
      options.manyCpus = parse_cpus(value);
    } else if (name == "--engine") {
      options.engineProgram = value;
    } else if (name == "--library") {
      options.library = value != "0";
    } else if (name == "--process") {
      options.process = value != "0";
    } else if (name == "--baseline") {
      options.baseline = value != "0";
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  for (double scale : scales)
    measure_scale(scale, options);
  return 0;
}
