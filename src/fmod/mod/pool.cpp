#include "fmod/mod/pool.h"

#include <sched.h>

#include <exception>
#include <string>
#include <system_error>

namespace tolvaric::fmod {

std::size_t processor_count() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

std::size_t pool_workers(std::size_t requested, std::size_t processors) {
  return std::max<std::size_t>(std::min(requested, processors), 1);
}

}  // namespace tolvaric::fmod

namespace tolvaric::fmod::pool_detail {

std::thread spawn_std_thread(std::function<void()> body) {
  return std::thread(std::move(body));
}

void throw_missing_result() {
  throw InternalFault("every item ran");
}

void run_indexed(std::size_t count, std::size_t workers, const PoolProgress& progress,
                 const std::function<void(std::size_t)>& run_item, const SpawnThread& spawn) {
  if (count == 0) return;
  const std::size_t thread_count = std::min(count, std::max<std::size_t>(workers, 1));

  std::atomic<std::size_t> next_index{0};
  std::atomic<std::size_t> done_count{0};
  std::atomic<bool> worker_failed{false};

  const auto worker = [&] {
    for (;;) {
      const std::size_t index = next_index.fetch_add(1);
      if (index >= count) return;
      try {
        run_item(index);
        const std::size_t done = done_count.fetch_add(1) + 1;
        if (progress) progress(done);
      } catch (...) {
        // A worker that fails stops taking items; the others go on until every index is taken,
        // and the call then reports the fault instead of a list.
        worker_failed.store(true);
        return;
      }
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(thread_count);
  std::string spawn_failure;
  for (std::size_t k = 0; k < thread_count; ++k) {
    try {
      threads.push_back(spawn(worker));
    } catch (const std::exception& error) {
      spawn_failure = std::string("failed to spawn thread: ") + error.what();
      break;
    } catch (...) {
      spawn_failure = "failed to spawn thread: unknown reason";
      break;
    }
  }
  for (auto& thread : threads) {
    if (thread.joinable()) thread.join();
  }

  if (!spawn_failure.empty()) throw InternalFault(spawn_failure);
  if (worker_failed.load()) throw InternalFault("a scoped thread panicked");
}

}  // namespace tolvaric::fmod::pool_detail
