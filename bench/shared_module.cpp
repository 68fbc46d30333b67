// Measures the engine's shared helpers at the scale of a large project, each next to a baseline
// run in the same program on the same data:
//   - sorting 80,000 metadata file paths by the name order, against a plain byte-order sort;
//   - parallel_map over 80,000 light items on 16 workers, against the same loop on one thread.
// Ratios are what to track; seconds depend on the machine.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "fmod/mod/names.h"
#include "fmod/mod/pool.h"

namespace {

using Clock = std::chrono::steady_clock;

template <class F>
double best_of(int runs, F&& body) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

std::vector<std::filesystem::path> metadata_paths(std::size_t count) {
  std::mt19937 random(42);
  const char* folders[] = {"Event", "EventFolder", "AudioFile", "Bank", "Group", "Snapshot"};
  std::vector<std::filesystem::path> paths;
  paths.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    char id[64];
    std::snprintf(id, sizeof id, "{%08x-%04x-%04x-%04x-%08x%04x}.xml", unsigned(random()),
                  unsigned(random() & 0xFFFF), unsigned(random() & 0xFFFF),
                  unsigned(random() & 0xFFFF), unsigned(random()), unsigned(random() & 0xFFFF));
    paths.push_back(std::filesystem::path("/projects/Game/Metadata") / folders[i % 6] / id);
  }
  return paths;
}

}  // namespace

int main() {
  using namespace tolvaric::fmod;
  constexpr std::size_t kFiles = 80'000;
  const auto paths = metadata_paths(kFiles);

  const double byte_sort = best_of(5, [&] {
    auto copy = paths;
    std::stable_sort(copy.begin(), copy.end(),
                     [](const auto& a, const auto& b) { return a.native() < b.native(); });
  });
  const double name_sort = best_of(5, [&] {
    auto copy = paths;
    std::stable_sort(copy.begin(), copy.end(), name_order_is_less);
  });
  std::printf("sort %zu paths: name order %.1f ms, byte order %.1f ms, ratio %.2f\n", kFiles,
              name_sort, byte_sort, name_sort / byte_sort);

  const auto work = [](const std::filesystem::path& path) {
    std::size_t hash = 0;
    for (char c : path.native())
      hash = hash * 131 + static_cast<unsigned char>(c);
    return hash;
  };
  const double serial = best_of(5, [&] {
    std::vector<std::size_t> results;
    results.reserve(paths.size());
    for (const auto& path : paths)
      results.push_back(work(path));
  });
  const double pooled = best_of(5, [&] {
    const auto results = parallel_map(paths, DEFAULT_POOL_WORKERS, PoolProgress{}, work);
    if (results.size() != paths.size()) std::abort();
  });
  std::printf("map %zu light items: pool (16 workers) %.1f ms, one thread %.1f ms, ratio %.2f\n",
              kFiles, pooled, serial, pooled / serial);
  return 0;
}
