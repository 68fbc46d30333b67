#pragma once
// The analysis's way onto the worker pool for long lists of small items (one metadata file, one
// reference, one asset name): the list is cut into runs of neighbouring items, each run is one
// pool task, and the results come back as one flat list in item order, whichever worker finished
// first. One task per tiny item spent more on taking the next index and storing the result than
// on the item; a few runs per worker keep them all busy when some items cost more than others.

#include "fmod/mod/pool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <numeric>
#include <type_traits>
#include <utility>
#include <vector>

namespace tolvaric::fmod {

// A run of item indexes [begin, end).
struct ItemRun {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Runs of neighbouring indexes covering [0, count) in order: about `runs_per_worker` runs for each
// of `workers` workers, none shorter than `min_run` items (but the last), none empty; a single run
// for one worker (or none).
std::vector<ItemRun> item_runs(std::size_t count, std::size_t workers, std::size_t min_run,
                               std::size_t runs_per_worker = 8);

// Runs `operation(run)` for every run, on the pool's workers, and returns the results in run order;
// a single run is done on the calling thread, without starting one.
template <class Operation>
auto map_runs(const std::vector<ItemRun>& runs, Operation&& operation) {
  using Result = std::remove_cvref_t<std::invoke_result_t<Operation&, const ItemRun&>>;
  if (runs.size() <= 1) {
    std::vector<Result> results;
    results.reserve(runs.size());
    for (const ItemRun& run : runs)
      results.push_back(std::invoke(operation, run));
    return results;
  }
  return parallel_map(runs, DEFAULT_POOL_WORKERS, {}, std::forward<Operation>(operation));
}

// The runs for `count` items on this machine's workers.
std::vector<ItemRun> item_runs_for_pool(std::size_t count, std::size_t min_run);

// Runs `operation(i)` for every i below count, on the pool's workers, a run of neighbouring items
// per task, and returns the results in index order. Each worker stores its results straight into
// their places in the list (the result type must be default-constructible), so nothing is gathered
// afterwards. `progress` (when set) receives the number of items finished so far once per item,
// from the workers, like a PoolProgress. The operation is called concurrently and must not throw
// (see parallel_map).
template <class Operation>
auto map_item_runs(std::size_t count, std::size_t min_run, const PoolProgress& progress,
                   Operation&& operation) {
  using Result = std::remove_cvref_t<std::invoke_result_t<Operation&, std::size_t>>;
  std::vector<Result> results(count);
  std::atomic<std::size_t> finished{0};
  // Every run writes only its own places, so the workers never touch the same result.
  map_runs(item_runs_for_pool(count, min_run), [&](const ItemRun& run) {
    for (std::size_t i = run.begin; i < run.end; ++i) {
      results[i] = std::invoke(operation, i);
      if (progress) progress(finished.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    return true;
  });
  return results;
}

// Sorts `items` by `less` as std::sort does when no two items are equivalent (with equivalent
// items, their order among themselves may differ): a run of at least `min_run` items per worker is
// sorted on the pool, and neighbouring runs are then merged, the merges of each round side by side.
template <class T, class Less>
void sort_on_pool(std::vector<T>& items, std::size_t workers, std::size_t min_run, Less less) {
  const auto at = [&items](std::size_t i) {
    return items.begin() + static_cast<std::ptrdiff_t>(i);
  };
  std::vector<ItemRun> runs = item_runs(items.size(), workers, min_run, 1);
  map_runs(runs, [&](const ItemRun& run) {
    std::sort(at(run.begin), at(run.end), less);
    return true;
  });
  while (runs.size() > 1) {
    std::vector<ItemRun> merged;
    std::vector<std::size_t> middles;
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      merged.push_back(ItemRun{runs[k].begin, runs[k + 1].end});
      middles.push_back(runs[k + 1].begin);
    }
    const auto merge = [&](std::size_t m) {
      std::inplace_merge(at(merged[m].begin), at(middles[m]), at(merged[m].end), less);
      return true;
    };
    if (merged.size() == 1) {
      merge(0);
    } else {
      std::vector<std::size_t> indexes(merged.size());
      std::iota(indexes.begin(), indexes.end(), std::size_t{0});
      parallel_map(indexes, workers, {}, merge);
    }
    if (runs.size() % 2 == 1) merged.push_back(runs.back());
    runs = std::move(merged);
  }
}

}  // namespace tolvaric::fmod
