#pragma once
// The engine's worker pool: parallel_map runs one item operation over a list of items on worker
// threads started for that one call, and gives the results back in item order.
//
// Item operations return their outcome as a value (as a rule a value or a message) and must not
// throw; the pool knows nothing of errors or cancellation. A cancellable item operation begins with
// check_cancelled on the job's flag, so after a cancel request the workers drain the remaining
// items quickly, one CANCELLED_ERROR each.
//
// Internal faults (a thread the system refuses to start, an item operation that throws anyway)
// leave the call as an InternalFault, and only after every started worker has been joined; no
// partial list is ever returned.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <ranges>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "fmod/mod/internal_fault.h"

namespace tolvaric::fmod {

// Worker counts of the callers, as upper bounds: parallel_map never starts more workers than the
// processors this process may run on (see pool_workers). Every user of the pool but the two below.
inline constexpr std::size_t DEFAULT_POOL_WORKERS = 16;
// copy_project_tree and the plan's identical-destination check.
inline constexpr std::size_t COPY_POOL_WORKERS = 8;

// Receives the number of items finished so far, once per item, from the worker threads (so it must
// be safe to call concurrently). Numbers 1..n each arrive once, not necessarily in numeric order.
// An empty function means no progress is reported.
using PoolProgress = std::function<void(std::size_t)>;

// The processors this process may run on (its affinity mask, so `taskset` is honoured), at
// least 1.
std::size_t processor_count();

// The workers a call that asks for `requested` starts on a machine with `processors` processors:
// more threads than processors only add switching and memory to work that is all processor time
// and file reads.
std::size_t pool_workers(std::size_t requested, std::size_t processors);

namespace pool_detail {

// Starts a thread running the body; throws std::system_error when the system refuses.
using SpawnThread = std::function<std::thread(std::function<void()>)>;

std::thread spawn_std_thread(std::function<void()> body);

// Runs run_item(i) exactly once for every i below count, on min(count, max(workers, 1)) threads
// that take the next index one at a time, reporting each finished item to the progress callback.
// Throws InternalFault after joining every started thread when a thread could not be started or
// run_item threw.
void run_indexed(std::size_t count, std::size_t workers, const PoolProgress& progress,
                 const std::function<void(std::size_t)>& run_item, const SpawnThread& spawn);

[[noreturn]] void throw_missing_result();

// parallel_map with the thread-starting step replaceable, so that a refused start can be tested.
template <std::ranges::random_access_range Items, class Operation>
auto map_with_spawner(const Items& items, std::size_t workers, const PoolProgress& progress,
                      Operation&& operation, const SpawnThread& spawn) {
  using Item = std::ranges::range_reference_t<const Items>;
  using Result = std::remove_cvref_t<std::invoke_result_t<Operation&, Item>>;

  const auto first = std::ranges::begin(items);
  const auto count = static_cast<std::size_t>(std::ranges::size(items));
  std::vector<std::optional<Result>> slots(count);
  std::mutex results_lock;

  const std::function<void(std::size_t)> run_item = [&](std::size_t index) {
    Result result =
        std::invoke(operation, first[static_cast<std::iter_difference_t<decltype(first)>>(index)]);
    std::lock_guard lock(results_lock);
    slots[index].emplace(std::move(result));
  };
  run_indexed(count, workers, progress, run_item, spawn);

  std::vector<Result> results;
  results.reserve(count);
  for (auto& slot : slots) {
    if (!slot) throw_missing_result();
    results.push_back(std::move(*slot));
  }
  return results;
}

}  // namespace pool_detail

// Runs `operation` on every item on at most `workers` threads (0 counts as 1, never more threads
// than items nor than processor_count(); the calling thread only starts, waits and collects) and
// returns one result per item,
// result i belonging to item i. An empty list starts no thread. The items and the operation are
// borrowed for the length of the call; the operation is called concurrently.
template <std::ranges::random_access_range Items, class Operation>
auto parallel_map(const Items& items, std::size_t workers, const PoolProgress& progress,
                  Operation&& operation) {
  return pool_detail::map_with_spawner(items, pool_workers(workers, processor_count()), progress,
                                       std::forward<Operation>(operation),
                                       pool_detail::spawn_std_thread);
}

// Runs `fill(begin, end)` for batches of `batch` neighbouring indexes covering [0, count) (the last
// one shorter), a batch per pool task on at most `workers` workers, and reports every item of a
// batch to `progress` (when set) once its batch is done, like a PoolProgress. For stages that hand
// a batch's system calls to the kernel at once (see io_ring.h); `fill` writes only its own items'
// places and must not throw.
template <class Fill>
void for_each_batch(std::size_t count, std::size_t workers, std::size_t batch,
                    const PoolProgress& progress, Fill&& fill) {
  batch = std::max<std::size_t>(batch, 1);
  std::vector<std::size_t> starts;
  for (std::size_t begin = 0; begin < count; begin += batch)
    starts.push_back(begin);
  std::atomic<std::size_t> finished{0};
  parallel_map(starts, workers, {}, [&](std::size_t begin) {
    const std::size_t end = std::min(count, begin + batch);
    fill(begin, end);
    if (progress) {
      for (std::size_t i = begin; i < end; ++i)
        progress(finished.fetch_add(1, std::memory_order_relaxed) + 1);
    }
    return true;
  });
}

// Frees `value` on a thread of its own that nobody waits for: for a large structure its owner is
// done with (an analysis's hundreds of thousands of strings and table nodes), so that the freeing
// does not hold up the caller's next step. A process that ends meanwhile ends the freeing with
// it. When the system refuses a thread, the value is freed here, before the call returns.
template <class T>
void release_on_own_thread(T value) {
  try {
    std::thread([held = std::move(value)]() mutable { T dropped = std::move(held); }).detach();
  } catch (const std::system_error&) {
    // The thread's lambda, and the value with it, is freed here.
  }
}

}  // namespace tolvaric::fmod
