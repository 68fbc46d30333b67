#include "fmod/mod/pool.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>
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

std::thread spawn_std_thread(std::function<void()> body) {
  return std::thread(std::move(body));
}

WorkerPool::WorkerPool(std::size_t threads, SpawnThread spawn) : spawn_(std::move(spawn)) {
  reserve_threads(threads);
}

WorkerPool::~WorkerPool() {
  shutdown();
}

std::size_t WorkerPool::reserve_threads(std::size_t wanted) {
  wanted = std::min(wanted, MOST_POOL_THREADS);
  std::lock_guard grow(grow_lock_);
  for (;;) {
    {
      std::lock_guard lock(lock_);
      if (stopping_ || threads_.size() >= wanted) return threads_.size();
    }
    std::thread thread;
    try {
      thread = spawn_([this] { work(); });
    } catch (...) {
      // The system gives no more threads: the pool works with the ones it has.
      std::lock_guard lock(lock_);
      return threads_.size();
    }
    std::lock_guard lock(lock_);
    threads_.push_back(std::move(thread));
  }
}

std::size_t WorkerPool::thread_count() const {
  std::lock_guard lock(lock_);
  return threads_.size();
}

bool WorkerPool::post(Task task) {
  {
    std::lock_guard lock(lock_);
    if (stopping_ || threads_.empty()) return false;
    if (taken_ == queue_.size()) {
      queue_.clear();
      taken_ = 0;
    }
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void WorkerPool::work() {
  std::unique_lock lock(lock_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || taken_ < queue_.size(); });
    if (taken_ == queue_.size()) return;  // stopping, and nothing is left to run
    Task task = std::move(queue_[taken_++]);
    lock.unlock();
    try {
      task();
    } catch (...) {  // NOLINT(bugprone-empty-catch)
      // Tasks keep their own faults (see run_indexed and SideTask); one that throws anyway must
      // not take the thread, and with it the pool, down.
    }
    task = nullptr;  // what the task held goes before the next one is taken
    lock.lock();
  }
}

void WorkerPool::run_on_each_thread(const std::function<void()>& step) {
  // No thread starts or ends meanwhile.
  std::lock_guard grow(grow_lock_);
  const std::size_t threads = thread_count();
  struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    std::size_t arrived = 0;
    std::size_t done = 0;
  };
  Gate gate;
  std::size_t posted = 0;
  for (; posted < threads; ++posted) {
    // A thread that has taken one of these holds it until all have arrived, so each runs on a
    // thread of its own.
    const bool queued = post([&gate, &step, threads] {
      std::unique_lock lock(gate.lock);
      ++gate.arrived;
      gate.changed.notify_all();
      gate.changed.wait(lock, [&] { return gate.arrived == threads; });
      lock.unlock();
      step();
      lock.lock();
      ++gate.done;
      gate.changed.notify_all();
    });
    if (!queued) break;
  }
  std::unique_lock lock(gate.lock);
  if (posted < threads) {
    // Shut down meanwhile: the tasks posted still run (shutdown runs what is queued), but they
    // would wait for ones never posted.
    gate.arrived += threads - posted;
    gate.changed.notify_all();
  }
  gate.changed.wait(lock, [&] { return gate.done == posted; });
}

void WorkerPool::shutdown() {
  std::vector<std::thread> threads;
  {
    std::lock_guard grow(grow_lock_);
    std::lock_guard lock(lock_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) {
    if (thread.joinable()) thread.join();
  }
}

namespace {

std::atomic<WorkerPool*> current_pool{nullptr};
std::mutex pool_start;
// The pool a forked child inherited without its threads; kept so that it stays reachable.
WorkerPool* parent_pool = nullptr;

void shut_down_process_pool() {
  if (WorkerPool* pool = current_pool.load()) pool->shutdown();
}

// A child of fork has none of the pool's threads, and the pool's locks and condition variables
// may hold the state of threads that are not there: the child gets a pool of its own, without
// threads (a child of a process with threads should start none before it runs another program),
// so its parallel work runs on its one thread. The start lock is held across the fork so that the
// child's is free.
bool forked_child = false;
void lock_pool_start() {
  pool_start.lock();
}
void unlock_pool_start() {
  pool_start.unlock();
}
void forget_pool_in_child() {
  if (WorkerPool* inherited = current_pool.exchange(nullptr)) parent_pool = inherited;
  forked_child = true;
  pool_start.unlock();
}

}  // namespace

WorkerPool& process_pool() {
  if (WorkerPool* pool = current_pool.load(std::memory_order_acquire)) return *pool;
  std::lock_guard lock(pool_start);
  if (WorkerPool* pool = current_pool.load()) return *pool;
  static const bool hooked = [] {
    std::atexit(shut_down_process_pool);
    ::pthread_atfork(lock_pool_start, unlock_pool_start, forget_pool_in_child);
    return true;
  }();
  (void)hooked;
  // Never destroyed: a thread still using the pool as the process ends finds it shut down (its
  // work then runs on that thread) rather than gone. Its threads are joined at exit.
  auto* made =
      forked_child
          ? new WorkerPool(
                0,
                [](const std::function<void()>&) -> std::thread {
                  throw std::system_error(std::make_error_code(std::errc::operation_not_permitted));
                })
          : new WorkerPool(std::clamp<std::size_t>(processor_count(), 2, DEFAULT_POOL_WORKERS));
  current_pool.store(made, std::memory_order_release);
  return *made;
}

void run_waiting_on_disk(std::size_t count, std::size_t workers,
                         const std::function<void(std::size_t)>& job) {
  if (count == 0) return;
  const std::size_t wanted = std::min(count, std::max<std::size_t>(workers, 1));
  WorkerPool& pool = process_pool();
  if (wanted > 1) pool.reserve_threads(wanted - 1);
  pool_detail::run_indexed(count, wanted, {}, job, pool);
}

}  // namespace tolvaric::fmod

namespace tolvaric::fmod::pool_detail {

void throw_missing_result() {
  throw InternalFault("every item ran");
}

namespace {

// What the caller of run_indexed and the pool tasks helping it share. The tasks hold it by a
// shared pointer, so a task the pool begins only after the call returned touches nothing of the
// caller's; the callbacks are used only by tasks that joined while the call was open.
struct IndexedRun {
  std::size_t count = 0;
  const PoolProgress* progress = nullptr;
  const std::function<void(std::size_t)>* run_item = nullptr;
  std::atomic<std::size_t> next_index{0};
  std::atomic<std::size_t> done_count{0};
  std::atomic<bool> failed{false};

  std::mutex lock;
  std::condition_variable helpers_left;
  bool closed = false;
  std::size_t helping = 0;

  void take_items() {
    for (;;) {
      const std::size_t index = next_index.fetch_add(1);
      if (index >= count) return;
      try {
        (*run_item)(index);
        const std::size_t done = done_count.fetch_add(1) + 1;
        if (*progress) (*progress)(done);
      } catch (...) {
        // A worker that fails stops taking items; the others (the caller at least) go on until
        // every index is taken, and the call then reports the fault instead of a list.
        failed.store(true);
        return;
      }
    }
  }

  void help() {
    {
      std::lock_guard guard(lock);
      if (closed) return;
      ++helping;
    }
    take_items();
    {
      std::lock_guard guard(lock);
      if (--helping == 0) helpers_left.notify_all();
    }
  }
};

}  // namespace

void run_indexed(std::size_t count, std::size_t workers, const PoolProgress& progress,
                 const std::function<void(std::size_t)>& run_item, WorkerPool& pool) {
  if (count == 0) return;
  const std::size_t thread_count = std::min(count, std::max<std::size_t>(workers, 1));

  auto run = std::make_shared<IndexedRun>();
  run->count = count;
  run->progress = &progress;
  run->run_item = &run_item;
  for (std::size_t k = 1; k < thread_count; ++k) {
    if (!pool.post([run] { run->help(); })) break;  // the caller does the rest
  }
  // The caller is the one worker sure to be there: when one of its own items failed, it goes on
  // taking what is left, as the other workers would had they all started.
  while (run->next_index.load() < count)
    run->take_items();
  {
    std::unique_lock guard(run->lock);
    run->closed = true;
    run->helpers_left.wait(guard, [&] { return run->helping == 0; });
  }
  if (run->failed.load()) throw InternalFault("a scoped thread panicked");
}

}  // namespace tolvaric::fmod::pool_detail
