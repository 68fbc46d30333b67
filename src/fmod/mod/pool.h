#pragma once
// The engine's worker pool: one set of threads that lives as long as the process and is joined
// as it ends. Everything the engine does in parallel runs on it: parallel_map and for_each_batch
// over lists of items, a piece of work beside the caller's own (run_beside), and the freeing of
// large structures off the caller's path (release_on_pool).
//
// The thread that asks for parallel work takes part in it: it runs items itself and waits only for
// items other threads have already begun. So a call made from a pool thread (an item operation
// that maps over its own list, work beside work) always moves on, however busy the pool is, and a
// pool without any thread (the system refused them all) still does everything, on the callers.
//
// Item operations return their outcome as a value (as a rule a value or a message) and must not
// throw; the pool knows nothing of errors or cancellation. A cancellable item operation begins with
// check_cancelled on the job's flag, so after a cancel request the workers drain the remaining
// items quickly, one CANCELLED_ERROR each.
//
// An item operation that throws anyway leaves the call as an InternalFault, and only after every
// other item has run and ended; no partial list is ever returned.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <ranges>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "fmod/mod/internal_fault.h"

namespace tolvaric::fmod {

// Worker counts of the callers, as upper bounds: parallel_map never runs more workers than the
// processors this process may run on (see pool_workers). Every user of the pool but the two below.
inline constexpr std::size_t DEFAULT_POOL_WORKERS = 16;
// copy_project_tree and the plan's identical-destination check.
inline constexpr std::size_t COPY_POOL_WORKERS = 8;
// The most threads the process pool grows to: work that waits on the disk rather than on the
// processors (the apply's flushes) asks for more threads than there are processors.
inline constexpr std::size_t MOST_POOL_THREADS = 64;

// Receives the number of items finished so far, once per item, from the threads running them (so
// it must be safe to call concurrently). Numbers 1..n each arrive once, not necessarily in numeric
// order. An empty function means no progress is reported.
using PoolProgress = std::function<void(std::size_t)>;

// The processors this process may run on (its affinity mask, so `taskset` is honoured), at
// least 1.
std::size_t processor_count();

// The workers a call that asks for `requested` runs on a machine with `processors` processors:
// more threads than processors only add switching and memory to work that is all processor time
// and file reads.
std::size_t pool_workers(std::size_t requested, std::size_t processors);

// Starts a thread running the body; throws std::system_error when the system refuses.
using SpawnThread = std::function<std::thread(std::function<void()>)>;

std::thread spawn_std_thread(std::function<void()> body);

// A set of threads taking tasks from one queue in the order posted. The engine uses the one of
// process_pool(); tests make their own.
class WorkerPool {
 public:
  using Task = std::move_only_function<void()>;

  // Starts `threads` threads (fewer when the system refuses some: the pool then has the ones it
  // could start, possibly none).
  explicit WorkerPool(std::size_t threads, SpawnThread spawn = spawn_std_thread);
  // shutdown().
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Grows the pool to at least `wanted` threads, never past MOST_POOL_THREADS (nor past what the
  // system lets it start), and tells how many it has. After shutdown it starts none.
  std::size_t reserve_threads(std::size_t wanted);
  std::size_t thread_count() const;

  // Queues the task. False, with the task not run, once the pool is shut down or when it has no
  // thread to run it: the caller then does the work itself. A task must not throw.
  bool post(Task task);

  // Runs `step` once on every thread the pool has, and returns when each has: for a setting that
  // belongs to a thread (its capabilities, say) and must hold wherever the engine's work runs.
  // Threads the pool starts later do not run it. Waits for threads busy with other tasks.
  void run_on_each_thread(const std::function<void()>& step);

  // Refuses new tasks, lets the threads run every task already queued, and joins them. Called
  // again, it does nothing.
  void shutdown();

 private:
  void work();

  SpawnThread spawn_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::vector<Task> queue_;  // taken from queue_[taken_] on
  std::size_t taken_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  std::mutex grow_lock_;  // one grower at a time; taken before lock_
};

// The process's pool, started on first use with one thread per processor (at most
// DEFAULT_POOL_WORKERS, at least 2 so that work beside work overlaps on one processor), and
// joined as the process ends (its threads first run what is queued). A child of fork, which has
// none of the threads, gets a pool of its own without threads: its work runs on the caller.
WorkerPool& process_pool();

namespace pool_detail {

// Runs run_item(i) exactly once for every i below count on the calling thread and on up to
// min(count, max(workers, 1)) - 1 tasks of `pool`, each taking the next index one at a time,
// reporting each finished item to the progress callback. Returns once every item has ended;
// throws InternalFault then when run_item threw.
void run_indexed(std::size_t count, std::size_t workers, const PoolProgress& progress,
                 const std::function<void(std::size_t)>& run_item, WorkerPool& pool);

[[noreturn]] void throw_missing_result();

// parallel_map on a given pool and without the processor limit.
template <std::ranges::random_access_range Items, class Operation>
auto map_on_pool(const Items& items, std::size_t workers, const PoolProgress& progress,
                 Operation&& operation, WorkerPool& pool) {
  using Item = std::ranges::range_reference_t<const Items>;
  using Result = std::remove_cvref_t<std::invoke_result_t<Operation&, Item>>;

  const auto first = std::ranges::begin(items);
  const auto count = static_cast<std::size_t>(std::ranges::size(items));
  std::vector<std::optional<Result>> slots(count);

  // Each slot is written by the one thread that ran its item, and read after every item ended.
  const std::function<void(std::size_t)> run_item = [&](std::size_t index) {
    slots[index].emplace(
        std::invoke(operation, first[static_cast<std::iter_difference_t<decltype(first)>>(index)]));
  };
  run_indexed(count, workers, progress, run_item, pool);

  std::vector<Result> results;
  results.reserve(count);
  for (auto& slot : slots) {
    if (!slot) throw_missing_result();
    results.push_back(std::move(*slot));
  }
  return results;
}

}  // namespace pool_detail

// Runs `operation` on every item, on at most `workers` threads at once, the calling thread among
// them (0 counts as 1, never more threads than items nor than processor_count()), and returns one
// result per item, result i belonging to item i. An empty list runs nothing. The items and the
// operation are borrowed for the length of the call; the operation is called concurrently.
template <std::ranges::random_access_range Items, class Operation>
auto parallel_map(const Items& items, std::size_t workers, const PoolProgress& progress,
                  Operation&& operation) {
  return pool_detail::map_on_pool(items, pool_workers(workers, processor_count()), progress,
                                  std::forward<Operation>(operation), process_pool());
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

// Runs `job(i)` once for every i below count on up to `workers` threads at once, the calling
// thread among them, growing the process pool for it when needed: for work that waits on the disk
// (a flush), where more threads than processors overlap the waits. Returns once every job ended.
// `job` must not throw.
void run_waiting_on_disk(std::size_t count, std::size_t workers,
                         const std::function<void(std::size_t)>& job);

// One piece of work run on a pool thread beside the caller's own, whose value the caller takes
// with get(). Whatever the work borrows must outlive the task: a task not begun when its handle
// goes is dropped without running, one already running is waited for, so a handle declared after
// what its work reads is always safe.
template <class T>
class SideTask {
 public:
  SideTask() = default;
  SideTask(SideTask&&) noexcept = default;
  SideTask& operator=(SideTask&& other) noexcept {
    if (this != &other) {
      settle();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;
  ~SideTask() { settle(); }

  // The work's value: runs the work here when no pool thread has begun it yet, or waits for the
  // thread that has. An exception the work threw is thrown here. Called once.
  [[nodiscard]] T get() {
    std::shared_ptr<State> state = std::move(state_);
    run_here_or_wait(*state);
    // The pool thread may still hold the state, and free it, after this returns: the exception
    // leaves it first, so that only this thread ever holds it.
    if (std::exception_ptr error = std::exchange(state->error, nullptr))
      std::rethrow_exception(std::move(error));
    return std::move(*state->value);
  }

  // Begins the work here when no pool thread has yet; true when it did (the work has then ended).
  bool run_here_if_waiting() {
    if (!state_) return false;
    {
      std::lock_guard lock(state_->lock);
      if (state_->stage != Stage::Queued) return false;
      state_->stage = Stage::Running;
    }
    run(*state_);
    return true;
  }

  // Waits until the work has ended (running it here when no pool thread has begun it).
  void wait() {
    if (state_) run_here_or_wait(*state_);
  }

  // Lets the work go without its value: dropped when no thread has begun it, waited for when one
  // has.
  void discard() noexcept { settle(); }

  bool valid() const { return state_ != nullptr; }

  template <class Work>
  friend SideTask<std::invoke_result_t<Work&>> run_beside(Work&& work, WorkerPool& pool);

 private:
  enum class Stage { Queued, Running, Done, Dropped };
  struct State {
    std::mutex lock;
    std::condition_variable ended;
    Stage stage = Stage::Queued;
    std::move_only_function<T()> work;
    std::optional<T> value;
    std::exception_ptr error;
  };

  static void run(State& state) {
    try {
      state.value.emplace(state.work());
    } catch (...) {
      state.error = std::current_exception();
    }
    state.work = nullptr;
    {
      std::lock_guard lock(state.lock);
      state.stage = Stage::Done;
    }
    state.ended.notify_all();
  }

  // Taken by the pool thread: runs the work unless the caller took it first or dropped it.
  static void run_on_pool(State& state) {
    {
      std::lock_guard lock(state.lock);
      if (state.stage != Stage::Queued) return;
      state.stage = Stage::Running;
    }
    run(state);
  }

  static void run_here_or_wait(State& state) {
    std::unique_lock lock(state.lock);
    if (state.stage == Stage::Queued) {
      state.stage = Stage::Running;
      lock.unlock();
      run(state);
      return;
    }
    state.ended.wait(lock, [&] { return state.stage == Stage::Done; });
  }

  // A task not begun is dropped (what it borrows may be going); a running one is waited for.
  void settle() noexcept {
    if (!state_) return;
    const std::shared_ptr<State> state = std::move(state_);
    std::unique_lock lock(state->lock);  // let go before the state can go
    if (state->stage == Stage::Queued) {
      state->stage = Stage::Dropped;
      lock.unlock();
      state->work = nullptr;
    } else {
      state->ended.wait(lock, [&] { return state->stage != Stage::Running; });
    }
  }

  std::shared_ptr<State> state_;
};

// Starts `work` on a pool thread beside the caller (see SideTask). When the pool takes no task the
// work waits for get(), which runs it on the caller.
template <class Work>
SideTask<std::invoke_result_t<Work&>> run_beside(Work&& work, WorkerPool& pool) {
  using T = std::invoke_result_t<Work&>;
  static_assert(!std::is_void_v<T>, "work beside the caller gives a value");
  SideTask<T> task;
  task.state_ = std::make_shared<typename SideTask<T>::State>();
  task.state_->work = std::forward<Work>(work);
  std::weak_ptr<typename SideTask<T>::State> held = task.state_;
  // The pool keeps the state alive only while the handle does: a dropped handle's task finds
  // nothing to do.
  pool.post([held] {
    if (auto state = held.lock()) SideTask<T>::run_on_pool(*state);
  });
  return task;
}

template <class Work>
auto run_beside(Work&& work) {
  return run_beside(std::forward<Work>(work), process_pool());
}

// Frees `value` on a pool thread: for a large structure its owner is done with (an analysis's
// hundreds of thousands of strings and table nodes), so that the freeing does not hold up the
// caller's next step. When the pool takes no task, the value is freed here, before the call
// returns.
template <class T>
void release_on_pool(T value) {
  auto held = std::make_unique<T>(std::move(value));
  (void)process_pool().post([held = std::move(held)]() mutable { held.reset(); });
}

}  // namespace tolvaric::fmod
