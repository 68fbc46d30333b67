// The whole road a modder takes in the desktop program, through the command layer the page's calls
// reach, in a process set up by the same start-up function the desktop program calls, next to what
// the same person would do by hand on the same generated pair, in turns of one run each:
//
//   analyse both, compare, plan "changes" (the road)   versus  diff -rq TARGET DONOR
//                                                       versus  rsync -ani --delete TARGET/ DONOR/
//                                                       versus  the parallel read-and-stat floor:
//                                                              every metadata byte of both read and
//                                                              every asset of both stat-ed, split
//                                                              over one thread per processor
//   copy apply of that plan                             versus  cp -a TARGET OUT
//                                                       versus  cp -a TARGET OUT, then sync -f
//                                                       OUT (the copy apply flushes its copy)
//                                                       versus  cp -a split over --cp-ways
//                                                       processes
//   direct apply (on a fresh copy of the target)        versus  the copy apply
//   plan "aggressive"                                   versus  the two analyses
//   analysis of the donor in a fresh process on one processor versus on every processor given
//   peak memory of a fresh process that analyses both and plans "changes"
//
// Every ratio is the median of the ratios of the turns (each turn times both sides once, one right
// after the other), after --warmup turns that are not counted; the machine's load is printed at the
// start and end of each scale. The pair is the one bench_whole_road generates (kept in the work
// folder between runs, so both benchmarks measure the same files).
//
// Needs rsync (apt-get install rsync). One command with the defaults, from the build folder:
//
//   taskset -c 2-9 bench/bench_desktop_road
//
// Two processors, both sides pinned to the same two: add --cpus 6-7 (or start it under
// taskset -c 6-7). Ten times the game's scale: --scales 1,10 (the first run generates the pair).
//
// A fresh process that takes the road (analyse both, compare, plan "changes") RUNS times in a row
// and ends, for timing the start-up settings as whole processes against others:
//
//   bench_desktop_road --child road RUNS TARGET DONOR
//
// usage: bench_desktop_road [--scales 1] [--runs 5] [--warmup 1] [--workdir /tmp/bench-w20]
//                           [--edits-per-scale 3000] [--cpus LIST] [--cp-ways 8]

#include "engine_cli/windowless_host.h"
#include "lib/command_layer.h"
#include "lib/process_setup.h"
#include "plan_bench_support.h"
#include "process_run.h"
#include "read_baseline.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace bench = tolvaric::bench;
using bench::Clock;
using bench::seconds_since;
using tolvaric::CommandLayer;
using tolvaric::CommandReply;
using tolvaric::Json;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::cerr << what << '\n';
  std::exit(1);
}

std::vector<int> own_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) fail("sched_getaffinity failed");
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// The most memory this process has held since it started. Not the kernel's account of a finished
// child: that carries over the size of the process it was forked from, here a large one.
long own_peak_kib() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// The command layer of the desktop program with a host that has no windows; events are dropped.
class Desk {
 public:
  Desk() : host_([](std::string_view, std::string_view, std::string_view) {}), layer_(host_) {}
  ~Desk() { layer_.shutdown(); }

  // The reply's text of a call that must succeed, and the seconds from the call to its reply.
  std::string call(const std::string& command, const Json& args, double& seconds) {
    std::promise<CommandReply> answered;
    std::future<CommandReply> reply = answered.get_future();
    const std::string text = args.dump();
    const Clock::time_point start = Clock::now();
    layer_.dispatch_command("main", command, text,
                            [&answered](const CommandReply& value) { answered.set_value(value); });
    CommandReply value = reply.get();
    seconds = seconds_since(start);
    if (value.refused || !value.text.starts_with("{\"success\":true"))
      fail(command + " failed: " + value.text.substr(0, 600));
    return std::move(value.text);
  }

  double analyse(const fs::path& project, const std::string& label) {
    double seconds = 0;
    call("fmod_analyze_project", {{"projectPath", project.string()}, {"label", label}}, seconds);
    return seconds;
  }

  double compare(const fs::path& target, const fs::path& donor) {
    double seconds = 0;
    call("fmod_compare_projects",
         {{"targetProjectPath", target.string()}, {"donorProjectPath", donor.string()}}, seconds);
    return seconds;
  }

  // The plan's id.
  std::string plan(const fs::path& target, const fs::path& donor, const std::string& scope,
                   double& seconds) {
    const std::string text = call("fmod_create_plan",
                                  {{"targetProjectPath", target.string()},
                                   {"donorProjectPath", donor.string()},
                                   {"eventSelection", nullptr},
                                   {"scope", scope}},
                                  seconds);
    constexpr std::string_view OPENING = R"({"success":true,"plan":{"id":")";
    if (!text.starts_with(OPENING)) fail("a plan reply without its id first");
    const std::size_t end = text.find('"', OPENING.size());
    return text.substr(OPENING.size(), end - OPENING.size());
  }

  double apply(const fs::path& target, const fs::path& donor, const fs::path& output,
               const std::string& mode, const std::string& plan_id) {
    double seconds = 0;
    Json payload = {{"applyMode", mode},
                    {"donorProjectPath", donor.string()},
                    {"outputRootPath", output.string()},
                    {"scope", "changes"},
                    {"targetProjectPath", target.string()},
                    {"planId", plan_id}};
    call("fmod_apply_migration", {{"payload", payload}}, seconds);
    return seconds;
  }

 private:
  tolvaric::engine_cli::WindowlessHost host_;
  CommandLayer layer_;
};

// The child processes: a fresh program start that runs part of the road and ends.
int run_child(int argc, char** argv) {
  Desk desk;
  const std::string what = argc > 2 ? argv[2] : "";
  if (what == "analyze" && argc == 5) {
    desk.analyse(argv[3], argv[4]);
    return 0;
  }
  if (what == "plan" && argc == 6) {
    double seconds = 0;
    desk.analyse(argv[3], "target");
    desk.analyse(argv[4], "donor");
    desk.plan(argv[3], argv[4], "changes", seconds);
    std::ofstream(argv[5]) << own_peak_kib();
    return 0;
  }
  if (what == "road" && argc == 6) {
    double seconds = 0;
    for (int run = std::max(1, std::atoi(argv[3])); run > 0; --run) {
      desk.analyse(argv[4], "target");
      desk.analyse(argv[5], "donor");
      desk.compare(argv[4], argv[5]);
      desk.plan(argv[4], argv[5], "changes", seconds);
    }
    return 0;
  }
  std::cerr << "unknown child run\n";
  return 2;
}

struct Options {
  std::vector<double> scales = {1};
  int runs = 5;
  int warmup = 1;
  fs::path workdir = "/tmp/bench-w20";
  std::size_t editsPerScale = 3000;
  int cpWays = 8;
};

// The seconds of one run of a by-hand tool whose exit status must be one of `expected`.
double timed_tool(const std::vector<std::string>& argv, std::vector<int> expected = {0},
                  const fs::path& folder = {}) {
  const bench::ProcessRun run = bench::run_process(argv, {}, folder);
  if (std::find(expected.begin(), expected.end(), run.status) == expected.end()) {
    std::string line;
    for (const std::string& arg : argv)
      line += arg + " ";
    fail("exit status " + std::to_string(run.status) + " from " + line);
  }
  return run.wall;
}

// Every file below `root` (relative, in name order) and every folder (parents first).
struct TreeListing {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

TreeListing list_tree(const fs::path& root) {
  TreeListing listing;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (it->is_directory() && !it->is_symlink()) {
      listing.folders.push_back(relative);
    } else {
      listing.files.push_back(relative);
    }
  }
  std::sort(listing.files.begin(), listing.files.end());
  return listing;
}

// `cp -a` split over `ways` processes at once, each copying an equal run of the files in name
// order (with their folders, `--parents`) into `output`, whose folders this process makes first;
// as `xargs -P` would, a long run is cut into several command lines.
double parallel_cp(const fs::path& source, const TreeListing& listing, const fs::path& output,
                   int ways) {
  const Clock::time_point start = Clock::now();
  fs::create_directories(output);
  for (const std::string& folder : listing.folders)
    fs::create_directory(output / folder);
  std::vector<std::thread> copies;
  std::vector<int> statuses(static_cast<std::size_t>(ways), 0);
  const std::size_t per_way = (listing.files.size() + ways - 1) / ways;
  for (int way = 0; way < ways; ++way) {
    const std::size_t first = per_way * static_cast<std::size_t>(way);
    if (first >= listing.files.size()) break;
    const std::size_t last = std::min(listing.files.size(), first + per_way);
    copies.emplace_back([&, way, first, last] {
      // A run of files too long for one command line is copied by several cp in turn.
      constexpr std::size_t ARGUMENT_BYTES = std::size_t{256} * 1024;
      for (std::size_t next = first; next < last;) {
        std::vector<std::string> argv = {"cp", "-a", "--parents", "-t", output.string()};
        for (std::size_t bytes = 0; next < last && bytes < ARGUMENT_BYTES; ++next) {
          bytes += listing.files[next].size() + 1;
          argv.push_back(listing.files[next]);
        }
        const int status = bench::run_process(argv, {}, source).status;
        if (status != 0) statuses[static_cast<std::size_t>(way)] = status;
      }
    });
  }
  for (std::thread& copy : copies)
    copy.join();
  const double seconds = seconds_since(start);
  for (int status : statuses) {
    if (status != 0) fail("a part of the parallel cp -a failed");
  }
  return seconds;
}

// One paired figure: a value per counted turn.
using Series = std::map<std::string, std::vector<double>>;

void print_seconds(const Series& series, const char* name, const char* key) {
  std::printf("  %-58s %8.3f s\n", name, bench::median(series.at(key)));
}

void print_ratio(const Series& series, const char* name, const char* key, const char* goal) {
  std::printf("  %-58s %6.2f   (goal %s)\n", name, bench::median(series.at(key)), goal);
}

void measure_scale(double scale, const Options& options, const char* self) {
  const bench::GeneratedPair pair = bench::prepare_generated_pair(
      options.workdir / ("pair-" + std::to_string(static_cast<int>(scale))), scale,
      static_cast<std::size_t>(static_cast<double>(options.editsPerScale) * scale));
  const fs::path scratch = options.workdir / ("desk-scratch-" + std::to_string(::getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  const std::vector<int> cpus = own_cpus();
  const std::vector<int> one_cpu = {cpus.front()};
  const TreeListing target_listing = list_tree(pair.target);
  const std::string target = pair.target.string();
  const std::string donor = pair.donor.string();
  std::printf("scale %.0f: %zu donor events edited, %zu processors; load at start %s\n", scale,
              pair.edits, cpus.size(), bench::load_average().c_str());
  std::fflush(stdout);

  Desk desk;
  Series s;
  for (int turn = 1 - options.warmup; turn <= options.runs; ++turn) {
    std::map<std::string, double> t;
    t["diff"] = timed_tool({"diff", "-rq", target, donor}, {0, 1});
    t["rsync"] = timed_tool({"rsync", "-ani", "--delete", target + "/", donor + "/"});
    {
      const Clock::time_point start = Clock::now();
      bench::run_baseline_parallel(pair.target, cpus.size());
      bench::run_baseline_parallel(pair.donor, cpus.size());
      t["floor"] = seconds_since(start);
    }
    t["analyze target"] = desk.analyse(pair.target, "target");
    t["analyze donor"] = desk.analyse(pair.donor, "donor");
    t["compare"] = desk.compare(pair.target, pair.donor);
    double plan_seconds = 0;
    const std::string plan_id = desk.plan(pair.target, pair.donor, "changes", plan_seconds);
    t["plan changes"] = plan_seconds;
    t["road"] = t["analyze target"] + t["analyze donor"] + t["compare"] + t["plan changes"];

    // Each timed copy and apply starts with nothing left to write from an earlier step. The
    // apply's flush takes the whole file system, and would otherwise also pay for the writes and
    // removals of the copy timed before it.
    const auto settle = [&scratch] { timed_tool({"sync", "-f", scratch.string()}); };
    const fs::path cp_out = scratch / "cp";
    settle();
    t["cp"] = timed_tool({"cp", "-a", target, cp_out.string()});
    // The copy apply puts its copy on the disk before it says the copy is whole (one flush of
    // the file system); so does this, for the figure that compares like with like.
    t["cp flushed"] = t["cp"] + timed_tool({"sync", "-f", cp_out.string()});
    fs::remove_all(cp_out);
    const fs::path cp_ways_out = scratch / "cp-ways";
    settle();
    t["cp ways"] = parallel_cp(pair.target, target_listing, cp_ways_out, options.cpWays);
    fs::remove_all(cp_ways_out);
    const fs::path copy_out = scratch / "copy";
    fs::create_directories(copy_out);
    settle();
    t["copy apply"] = desk.apply(pair.target, pair.donor, copy_out, "copy", plan_id);
    fs::remove_all(copy_out);

    // The direct apply rewrites its target: a fresh copy, analysed and planned as the page would
    // before the apply, none of it timed but the apply.
    const fs::path direct = scratch / "direct";
    timed_tool({"cp", "-a", target, direct.string()});
    desk.analyse(direct, "target");
    const std::string direct_plan = desk.plan(direct, pair.donor, "changes", plan_seconds);
    settle();
    t["direct apply"] = desk.apply(direct, pair.donor, {}, "direct", direct_plan);
    fs::remove_all(direct);

    // The aggressive plan from the inventories of this turn's own analyses.
    desk.analyse(pair.target, "target");
    desk.plan(pair.target, pair.donor, "aggressive", plan_seconds);
    t["plan aggressive"] = plan_seconds;

    const bench::ProcessRun on_one =
        bench::run_process({self, "--child", "analyze", donor, "donor"}, one_cpu);
    const bench::ProcessRun on_all =
        bench::run_process({self, "--child", "analyze", donor, "donor"}, cpus);
    const fs::path peak_file = scratch / "peak";
    const bench::ProcessRun planned =
        bench::run_process({self, "--child", "plan", target, donor, peak_file.string()}, cpus);
    if (on_one.status != 0 || on_all.status != 0 || planned.status != 0) fail("a child run failed");
    t["analysis cpu one"] = on_one.cpu;
    t["analysis cpu all"] = on_all.cpu;
    t["analysis wall one"] = on_one.wall;
    t["analysis wall all"] = on_all.wall;
    long peak_kib = 0;
    std::ifstream(peak_file) >> peak_kib;
    t["plan peak MiB"] = static_cast<double>(peak_kib) / 1024;

    std::printf(
        "  turn %d: road %.3f s, diff %.3f s, rsync %.3f s, copy apply %.3f s, cp -a %.3f s\n",
        turn, t["road"], t["diff"], t["rsync"], t["copy apply"], t["cp"]);
    std::fflush(stdout);
    if (turn <= 0) continue;
    for (const auto& [key, value] : t)
      s[key].push_back(value);
    const auto ratio = [&](const char* name, double a, double b) {
      s[name].push_back(b > 0 ? a / b : 0);
    };
    ratio("road/rsync", t["road"], t["rsync"]);
    ratio("road/diff", t["road"], t["diff"]);
    ratio("road/floor", t["road"], t["floor"]);
    ratio("copy/cp", t["copy apply"], t["cp"]);
    ratio("copy/cp ways", t["copy apply"], t["cp ways"]);
    ratio("copy/cp flushed", t["copy apply"], t["cp flushed"]);
    ratio("direct/copy", t["direct apply"], t["copy apply"]);
    ratio("aggressive/analyses", t["plan aggressive"], t["analyze target"] + t["analyze donor"]);
    ratio("analysis cpu all/one", t["analysis cpu all"], t["analysis cpu one"]);
    ratio("analysis speed-up", t["analysis wall one"], t["analysis wall all"]);
  }
  fs::remove_all(scratch);

  std::printf("  medians of %d turns:\n", options.runs);
  print_seconds(s, "diff -rq TARGET DONOR", "diff");
  print_seconds(s, "rsync -ani --delete TARGET/ DONOR/", "rsync");
  print_seconds(s, "parallel read-and-stat floor (both projects)", "floor");
  print_seconds(s, "analyse target", "analyze target");
  print_seconds(s, "analyse donor", "analyze donor");
  print_seconds(s, "compare", "compare");
  print_seconds(s, "plan \"changes\"", "plan changes");
  print_seconds(s, "road (analyse both, compare, plan)", "road");
  print_seconds(s, "cp -a TARGET OUT", "cp");
  const std::string ways = "cp -a split over " + std::to_string(options.cpWays) + " processes";
  print_seconds(s, ways.c_str(), "cp ways");
  print_seconds(s, "cp -a TARGET OUT, then sync -f OUT", "cp flushed");
  print_seconds(s, "copy apply", "copy apply");
  print_seconds(s, "direct apply", "direct apply");
  print_seconds(s, "plan \"aggressive\"", "plan aggressive");
  std::printf("  %-58s %8.3f s cpu on one, %.3f s cpu on %zu\n",
              "analysis of the donor (fresh process)", bench::median(s.at("analysis cpu one")),
              bench::median(s.at("analysis cpu all")), cpus.size());
  std::printf("  %-58s %8.1f MiB\n", "peak memory, analyse both and plan (fresh process)",
              bench::median(s.at("plan peak MiB")));
  print_ratio(s, "road / rsync -ani --delete", "road/rsync", "<= 1.0");
  print_ratio(s, "road / diff -rq", "road/diff", "<= 0.5; <= 1.0 on two processors");
  print_ratio(s, "road / parallel read-and-stat floor", "road/floor", "<= 1.2");
  print_ratio(s, "copy apply / cp -a", "copy/cp", "<= 1.0");
  const std::string ways_ratio = "copy apply / " + ways;
  print_ratio(s, ways_ratio.c_str(), "copy/cp ways", "<= 1.2");
  print_ratio(s, "copy apply / cp -a then sync -f", "copy/cp flushed", "none: both sides flush");
  print_ratio(s, "direct apply / copy apply", "direct/copy", "<= 1.0");
  print_ratio(s, "plan \"aggressive\" / the two analyses", "aggressive/analyses", "<= 0.8");
  print_ratio(s, "analysis CPU, every processor / one", "analysis cpu all/one", "<= 1.05");
  print_ratio(s, "analysis speed-up, one processor / every processor", "analysis speed-up",
              "the more the better");
  std::printf("  load at end %s\n", bench::load_average().c_str());
  std::fflush(stdout);
}

// Starts this program again on `cpus` unless it already runs on exactly them, so that every
// thread and child of the run (the engine's pool included) is on them from the start.
void run_on(const std::vector<int>& cpus, char** argv) {
  if (own_cpus() == cpus) return;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus)
    CPU_SET(cpu, &set);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) fail("sched_setaffinity failed");
  ::execv("/proc/self/exe", argv);
  fail("could not start again on the processors asked for");
}

constexpr const char* USAGE =
    "usage: bench_desktop_road [--scales 1] [--runs 5] [--warmup 1] [--workdir /tmp/bench-w20]\n"
    "                          [--edits-per-scale 3000] [--cpus LIST] [--cp-ways 8]\n";

}  // namespace

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  // Before anything else runs, as in the desktop program.
  tolvaric::configure_process();
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return run_child(argc, argv);
  if (argc % 2 == 0) {
    std::cerr << USAGE;
    return 2;
  }
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--scales") {
      options.scales.clear();
      std::stringstream stream(value);
      for (std::string item; std::getline(stream, item, ',');)
        options.scales.push_back(std::stod(item));
    } else if (name == "--runs") {
      options.runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--warmup") {
      options.warmup = std::max(0, std::atoi(value.c_str()));
    } else if (name == "--workdir") {
      options.workdir = value;
    } else if (name == "--edits-per-scale") {
      options.editsPerScale = static_cast<std::size_t>(std::atol(value.c_str()));
    } else if (name == "--cpus") {
      run_on(bench::parse_cpus(value), argv);
    } else if (name == "--cp-ways") {
      options.cpWays = std::max(1, std::atoi(value.c_str()));
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  for (double scale : options.scales)
    measure_scale(scale, options, "/proc/self/exe");
  return 0;
}
