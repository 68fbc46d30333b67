// Whole-project analysis on generated projects at the game's scale and at ten times that.
//
// For each scale the project is generated once into the work folder (kept between runs), then a
// fresh child process measures it with a warm cache: one analysis to warm the cache, then the
// baseline (reading every metadata file once, listing and stat-ing every asset file once) and the
// analysis, each several times. The child reports its stage times from the progress records and
// the parent takes the child's peak memory from the kernel, so that each figure belongs to one
// project alone. What we track is the ratio of the analysis to the baseline, and how memory grows
// from one scale to the next.
//
// usage: bench_analysis [--scales 1,10] [--runs 3] [--workdir DIR] [--labels donor,target]

#include "bench_clock.h"
#include "fixturegen/scale.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/mod/progress.h"
#include "read_baseline.h"
#include "support/json.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <ctime>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
using tolvaric::bench::BaselineCounts;
using tolvaric::bench::Clock;
using tolvaric::bench::run_baseline;
using tolvaric::bench::seconds_since;

namespace {

constexpr std::uint64_t SEED = 4200;

// The processor time of every thread of this process so far, to set beside the wall time: a stage
// whose processor time is no more than its wall time ran on one thread.
double process_cpu_seconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  if (values.empty()) return 0;
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// ---- one analysis with its stage times ----

struct StageTimes {
  std::vector<std::string> order;
  std::map<std::string, double> firstSeen;   // seconds since the call
  std::map<std::string, double> cpuAtFirst;  // processor seconds since the call
  double lastRecord = 0;
  double cpuAtLast = 0;
  double total = 0;
  double cpuTotal = 0;
};

struct AnalysisRun {
  StageTimes times;
  std::uint64_t events = 0;
  std::uint64_t assets = 0;
};

AnalysisRun run_analysis(const fs::path& root, const std::string& label) {
  AnalysisRun run;
  std::mutex mutex;
  const Clock::time_point start = Clock::now();
  const double cpuStart = process_cpu_seconds();
  const tolvaric::fmod::ProgressCallback callback = [&](const tolvaric::fmod::Progress& progress) {
    const double at = seconds_since(start);
    const double cpu = process_cpu_seconds() - cpuStart;
    std::lock_guard lock(mutex);
    const std::string key = progress.stageKey.value_or("");
    if (!run.times.firstSeen.contains(key)) {
      run.times.firstSeen[key] = at;
      run.times.cpuAtFirst[key] = cpu;
      run.times.order.push_back(key);
    }
    if (at >= run.times.lastRecord) {
      run.times.lastRecord = at;
      run.times.cpuAtLast = std::max(run.times.cpuAtLast, cpu);
    }
  };
  const std::atomic<bool> cancel{false};
  auto inventory = tolvaric::fmod::read_project_inventory(
      root.string(), label, callback, {.collectDates = label == "donor"}, cancel);
  run.times.total = seconds_since(start);
  run.times.cpuTotal = process_cpu_seconds() - cpuStart;
  if (!inventory) {
    std::cerr << "analysis failed: " << inventory.error() << '\n';
    std::exit(1);
  }
  run.events = inventory->summary.eventCount;
  run.assets = inventory->summary.assetFileCount;
  return run;
}

// Each stage lasts from its first record to the first record of the next; the time after the
// last record (reference health, date baseline, user changes, Readme) is reported as "finish".
// With `cpu` the stage's processor seconds (every thread) instead of its wall seconds.
Json stage_seconds(const std::vector<StageTimes>& runs, bool cpu = false) {
  Json stages = Json::object();
  if (runs.empty()) return stages;
  const std::vector<std::string>& order = runs.front().order;
  for (std::size_t i = 0; i < order.size(); ++i) {
    std::vector<double> values;
    for (const StageTimes& run : runs) {
      const auto& first = cpu ? run.cpuAtFirst : run.firstSeen;
      const double last = cpu ? run.cpuAtLast : run.lastRecord;
      const double begin = first.at(order[i]);
      const double end = i + 1 < order.size() ? first.at(order[i + 1]) : last;
      values.push_back(end - begin);
    }
    stages[order[i]] = median(values);
  }
  std::vector<double> finish;
  finish.reserve(runs.size());
  for (const StageTimes& run : runs)
    finish.push_back(cpu ? run.cpuTotal - run.cpuAtLast : run.total - run.lastRecord);
  stages["finish"] = median(finish);
  return stages;
}

long rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The child's whole job: warm the cache, then time the baseline and each analysis mode.
int measure(const fs::path& root, int runs, const std::vector<std::string>& labels) {
  Json report = Json::object();
  report["rssAtStartKiB"] = rss_kib();
  run_analysis(root, labels.front());  // warms the page cache and the allocator
  run_baseline(root);

  std::vector<double> baseline_seconds;
  BaselineCounts counts;
  for (int i = 0; i < runs; ++i) {
    const Clock::time_point start = Clock::now();
    counts = run_baseline(root);
    baseline_seconds.push_back(seconds_since(start));
  }
  const double baseline = median(baseline_seconds);
  report["baseline"] = {{"seconds", baseline},
                        {"metadataFiles", counts.metadataFiles},
                        {"metadataBytes", counts.metadataBytes},
                        {"assetFiles", counts.assetFiles},
                        {"assetBytes", counts.assetBytes}};

  Json analyses = Json::object();
  for (const std::string& label : labels) {
    std::vector<StageTimes> times;
    std::vector<double> totals;
    std::vector<double> cpuTotals;
    AnalysisRun last;
    for (int i = 0; i < runs; ++i) {
      last = run_analysis(root, label);
      times.push_back(last.times);
      totals.push_back(last.times.total);
      cpuTotals.push_back(last.times.cpuTotal);
    }
    const double total = median(totals);
    analyses[label] = {{"seconds", total},
                       {"cpuSeconds", median(cpuTotals)},
                       {"ratioToBaseline", baseline > 0 ? total / baseline : 0},
                       {"events", last.events},
                       {"assetFiles", last.assets},
                       {"stageSeconds", stage_seconds(times)},
                       {"stageCpuSeconds", stage_seconds(times, true)}};
  }
  report["analysis"] = analyses;
  std::cout << tolvaric::to_compact_json(report) << '\n';
  return 0;
}

// Runs the measuring child and adds its peak memory to its report.
Json measure_in_child(const fs::path& root, int runs, const std::string& labels) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    const std::string runs_text = std::to_string(runs);
    const std::string root_text = root.string();
    ::execl("/proc/self/exe", "bench_analysis", "--measure", root_text.c_str(), "--runs",
            runs_text.c_str(), "--labels", labels.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "measuring child failed for " << root << '\n';
    std::exit(1);
  }
  Json report = Json::parse(output);
  report["peakRssKiB"] = usage.ru_maxrss;
  return report;
}

std::vector<std::string> split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, ',');) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// Generates the project once; the description beside the folder marks it as complete.
fs::path ensure_project(const fs::path& workdir, double scale) {
  const std::string name = "scale-" + std::to_string(static_cast<int>(scale));
  const fs::path root = workdir / name;
  const fs::path marker = workdir / (name + ".json");
  if (fs::exists(marker) && fs::exists(root)) return root;
  fs::remove_all(root);
  fs::create_directories(workdir);
  std::cerr << "generating " << root << " ...\n";
  auto project = tolvaric::fixturegen::make_scale_project(root, scale, SEED);
  if (!project) {
    std::cerr << "generation failed: " << project.error() << '\n';
    std::exit(1);
  }
  std::ofstream(marker) << tolvaric::to_pretty_json(project->to_json()) << '\n';
  return root;
}

}  // namespace

constexpr const char* USAGE =
    "usage: bench_analysis [--scales 1,10] [--runs 3] [--workdir DIR] [--labels donor,target]\n"
    "                      [--measure PROJECT_ROOT]\n";

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc % 2 == 0) {
    std::cerr << USAGE;
    return 2;
  }
  std::vector<std::string> scales = {"1", "10"};
  std::string labels = "donor,target";
  std::string workdir = (fs::temp_directory_path() / "tolvaric-bench").string();
  std::string measure_root;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    const std::string value = argv[i + 1];
    if (flag == "--scales") {
      scales = split(value);
    } else if (flag == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else if (flag == "--workdir") {
      workdir = value;
    } else if (flag == "--labels") {
      labels = value;
    } else if (flag == "--measure") {
      measure_root = value;
    } else {
      std::cerr << "unknown option " << flag << '\n' << USAGE;
      return 2;
    }
  }
  if (!measure_root.empty()) return measure(measure_root, runs, split(labels));

  Json results = Json::array();
  for (const std::string& scale_text : scales) {
    const double scale = std::atof(scale_text.c_str());
    const fs::path root = ensure_project(workdir, scale);
    Json report = Json{{"scale", scale}, {"project", root.string()}};
    report.update(measure_in_child(root, runs, labels));
    std::cerr << tolvaric::to_pretty_json(report) << '\n';
    results.push_back(report);
  }

  std::cout << "scale  label   analysis_s  cpu_s  baseline_s  ratio  peak_MiB  stages_s / "
               "stages_cpu_s\n";
  for (const Json& r : results) {
    for (const auto& [label, a] : r["analysis"].items()) {
      std::printf("%5.0f  %-6s  %10.3f  %5.2f  %10.3f  %5.2f  %8.1f  %s\n%50s%s\n",
                  r["scale"].get<double>(), label.c_str(), a["seconds"].get<double>(),
                  a["cpuSeconds"].get<double>(), r["baseline"]["seconds"].get<double>(),
                  a["ratioToBaseline"].get<double>(), r["peakRssKiB"].get<double>() / 1024,
                  tolvaric::to_compact_json(a["stageSeconds"]).c_str(), "",
                  tolvaric::to_compact_json(a["stageCpuSeconds"]).c_str());
    }
  }
  if (results.size() >= 2) {
    const Json& small = results.front();
    const Json& large = results.back();
    const double growth = large["peakRssKiB"].get<double>() / small["peakRssKiB"].get<double>();
    const double size = large["scale"].get<double>() / small["scale"].get<double>();
    std::printf("peak memory grows %.2fx for %.0fx the project\n", growth, size);
  }
  return 0;
}
