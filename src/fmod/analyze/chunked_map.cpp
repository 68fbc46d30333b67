#include "fmod/analyze/chunked_map.h"

namespace tolvaric::fmod {

std::vector<ItemRun> item_runs(std::size_t count, std::size_t workers, std::size_t min_run,
                               std::size_t runs_per_worker) {
  std::vector<ItemRun> runs;
  if (count == 0) return runs;
  // One worker takes the items in order whatever the cut: one run then is the plain loop, on the
  // calling thread (see map_runs).
  if (workers <= 1) {
    runs.push_back(ItemRun{0, count});
    return runs;
  }
  const std::size_t wanted =
      std::max<std::size_t>(workers, 1) * std::max<std::size_t>(runs_per_worker, 1);
  const std::size_t length = std::max({(count + wanted - 1) / wanted, min_run, std::size_t{1}});
  runs.reserve((count + length - 1) / length);
  for (std::size_t begin = 0; begin < count; begin += length) {
    runs.push_back(ItemRun{begin, std::min(begin + length, count)});
  }
  return runs;
}

std::vector<ItemRun> item_runs_for_pool(std::size_t count, std::size_t min_run) {
  return item_runs(count, pool_workers(DEFAULT_POOL_WORKERS, processor_count()), min_run);
}

}  // namespace tolvaric::fmod
