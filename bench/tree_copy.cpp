// Project tree copy against `cp -a` of the same folder and against eight `cp -a` running side by
// side over its files, in the same run.
//
//   bench_tree_copy [project folder] [runs] [--copy-only]
//
// Without a folder it writes a synthetic project at the game's scale (4,200 event files, as many
// AudioFile files and assets) into a temporary folder. Each run times the three copies in turn
// (their order turning from run to run) on a warm cache, each into a fresh folder removed
// untimed afterwards; prints the median and the best of each side and the ratios of the medians.
// Goals: the copy at most 1.0 x `cp -a` and at most 1.2 x the parallel `cp -a`.
//
// --copy-only makes one copy and nothing else, for counting the copy's system calls
// (`strace -f -c bench_tree_copy FOLDER 1 --copy-only`); the copy is left for the caller to
// remove.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "fmod/project_files/tree_copy.h"

namespace fs = std::filesystem;
using tolvaric::bench::Clock;
using tolvaric::bench::run_cp;
using tolvaric::bench::seconds_since;

namespace {

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

void make_synthetic_project(const fs::path& root) {
  const std::string event(6000, 'e');
  const std::string audio_file(700, 'a');
  const std::string asset(120'000, 's');
  for (int i = 0; i < 4200; ++i) {
    const std::string id = "{" + std::to_string(100000 + i) + "}";
    write(root / "Metadata" / "Event" / (id + ".xml"), event);
    write(root / "Metadata" / "AudioFile" / (id + ".xml"), audio_file);
    write(root / "Assets" / ("group" + std::to_string(i % 40)) / (id + ".wav"), asset);
  }
  write(root / "Metadata" / "Workspace.xml", "<objects/>");
  write(root / "Game.fspro", "<project/>");
}

double run_copy(const fs::path& source, const fs::path& destination) {
  tolvaric::fmod::CancelFlag cancel{false};
  const auto start = Clock::now();
  auto copied = tolvaric::fmod::copy_project_tree(source, destination, cancel, {});
  const double elapsed = seconds_since(start);
  if (!copied) {
    std::fprintf(stderr, "copy_project_tree failed: %s\n", copied.error().c_str());
    std::exit(1);
  }
  return elapsed;
}

std::string quoted(const fs::path& path) {
  std::string text = "'";
  for (const char c : path.string()) {
    if (c == '\'') {
      text += "'\\''";
    } else {
      text += c;
    }
  }
  return text + "'";
}

// What a modder would type to copy with every processor: the folders first, then the files
// handed to eight `cp -a` at a time, a thousand to each.
double run_parallel_cp(const fs::path& source, const fs::path& destination) {
  const std::string script = "set -e; mkdir " + quoted(destination) + "; cd " + quoted(source) +
                             "; find . -mindepth 1 -type d -print0 | (cd " + quoted(destination) +
                             " && xargs -0 -r mkdir -p); find . -type f -print0 | xargs -0 -r -P8 "
                             "-n 1000 cp -a --parents -t " +
                             quoted(destination);
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double elapsed = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the parallel cp -a failed\n");
    std::exit(1);
  }
  return elapsed;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const bool copy_only = std::erase(args, "--copy-only") > 0;
  const fs::path work =
      fs::temp_directory_path() / ("bench-tree-copy-" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::path source = !args.empty() ? fs::path(args[0]) : work / "source";
  const int runs = args.size() > 1 ? std::max(1, std::atoi(args[1].c_str())) : 5;
  if (args.empty()) make_synthetic_project(source);

  if (copy_only) {
    const double seconds = run_copy(source, work / "copy");
    std::printf("copy_project_tree of %s into %s: %.3f s (left in place)\n", source.c_str(),
                (work / "copy").c_str(), seconds);
    return 0;
  }

  std::uintmax_t files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_regular_file()) {
      ++files;
      bytes += entry.file_size();
    }
  }

  // Warm the page cache so that every side reads from memory.
  run_cp(source, work / "warm");
  fs::remove_all(work / "warm");

  constexpr int SIDES = 3;
  const char* const names[SIDES] = {"copy_project_tree", "cp -a", "8 x cp -a side by side"};
  std::vector<double> seconds[SIDES];
  for (int run = 0; run < runs; ++run) {
    // Turn the order, so that no side always meets a disk busy with the last one's writes.
    for (int turn = 0; turn < SIDES; ++turn) {
      const int side = (turn + run) % SIDES;
      const fs::path destination = work / "copy";
      const double elapsed = side == 0   ? run_copy(source, destination)
                             : side == 1 ? run_cp(source, destination)
                                         : run_parallel_cp(source, destination);
      seconds[side].push_back(elapsed);
      fs::remove_all(destination);
    }
  }
  std::printf("tree copy of %s: %ju files, %.1f MB, %d runs\n", source.c_str(), files,
              static_cast<double>(bytes) / 1e6, runs);
  for (int side = 0; side < SIDES; ++side) {
    std::printf("  %-24s median %8.3f s  best %8.3f s\n", names[side], median(seconds[side]),
                *std::min_element(seconds[side].begin(), seconds[side].end()));
  }
  std::printf("  copy / cp -a                  %6.2f (goal: at most 1.0)\n",
              median(seconds[0]) / median(seconds[1]));
  std::printf("  copy / 8 x cp -a side by side %6.2f (goal: at most 1.2)\n",
              median(seconds[0]) / median(seconds[2]));
  fs::remove_all(work);
  return 0;
}
