// Project tree copy against `cp -a` of the same folder, in the same run.
//
//   bench_tree_copy [project folder] [runs]
//
// Without a folder it writes a synthetic project at the game's scale (4,200 event files, as many
// AudioFile files and assets) into a temporary folder. Prints the best time of each side and the
// ratio copy / cp; the copy should stay within 1.5x.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  const fs::path work =
      fs::temp_directory_path() / ("bench-tree-copy-" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::path source = argc > 1 ? fs::path(argv[1]) : work / "source";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (argc <= 1) make_synthetic_project(source);

  std::uintmax_t files = 0;
  std::uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    if (entry.is_regular_file()) {
      ++files;
      bytes += entry.file_size();
    }
  }

  // Warm the page cache so that both sides read from memory.
  run_cp(source, work / "warm");
  fs::remove_all(work / "warm");

  double best_cp = 1e9;
  double best_copy = 1e9;
  for (int run = 0; run < runs; ++run) {
    // Alternate which side goes first, so neither always meets a freshly busy disk.
    for (int side = 0; side < 2; ++side) {
      const bool cp_side = (side == 0) == (run % 2 == 0);
      const fs::path destination = work / "copy";
      const double elapsed = cp_side ? run_cp(source, destination) : run_copy(source, destination);
      (cp_side ? best_cp : best_copy) = std::min(cp_side ? best_cp : best_copy, elapsed);
      fs::remove_all(destination);
    }
  }
  std::printf("tree copy of %s: %ju files, %.1f MB, best of %d runs\n", source.c_str(), files,
              static_cast<double>(bytes) / 1e6, runs);
  std::printf("  cp -a              %8.3f s\n", best_cp);
  std::printf("  copy_project_tree  %8.3f s\n", best_copy);
  std::printf("  ratio              %8.2f (goal: at most 1.5)\n", best_copy / best_cp);
  fs::remove_all(work);
  return 0;
}
