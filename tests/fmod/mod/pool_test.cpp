/*
 * Runs the worker pool, its parallel mapping calls and its side tasks on real threads and checks
 * what callers may rely on: one run per item, results in item order, faults handed to the caller,
 * and calls that end even when threads are refused, busy or lost in a fork. Small helpers record
 * what the workers did, and the tests read them once the call has returned. Tests that need a set
 * number of threads build a WorkerPool of their own, because parallel_map limits itself to the
 * processors it may run on. Promises and bounded waits bring threads into a known state where the
 * order matters.
 */
#include "fmod/mod/pool.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <future>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fmod/mod/cancellation.h"

namespace tolvaric::fmod {
namespace {

using Outcome = std::expected<int, std::string>;

// Records every progress number it receives, from any thread.
class ProgressLog {
 public:
  // The returned function holds a pointer to this log, so the log must outlive the call it is
  // passed to. The lock is needed because workers on different threads may report at the same
  // moment.
  PoolProgress callback() {
    return [this](std::size_t done) {
      std::lock_guard lock(mutex_);
      numbers_.push_back(done);
    };
  }
  std::vector<std::size_t> sorted() {
    std::lock_guard lock(mutex_);
    // Numbers arrive in whatever order the workers report, so a sorted copy is what can be
    // compared with one_to. A number that is missing or repeated still shows.
    std::vector<std::size_t> copy = numbers_;
    std::ranges::sort(copy);
    return copy;
  }

 private:
  std::mutex mutex_;
  std::vector<std::size_t> numbers_;
};

// Gives the progress a full run must report: one_to(3) is 1, 2, 3, and one_to(0) is empty, which
// fits a run without items.
std::vector<std::size_t> one_to(std::size_t n) {
  std::vector<std::size_t> numbers(n);
  std::iota(numbers.begin(), numbers.end(), std::size_t{1});
  return numbers;
}

// Starts real threads and counts them; from `fail_from` on it refuses like a system out of threads.
class CountingSpawner {
 public:
  // With the default limit the count cannot reach it in practice, so such a spawner only counts.
  explicit CountingSpawner(std::size_t fail_from = SIZE_MAX) : fail_from_(fail_from) {}
  SpawnThread spawner() {
    // The closure points back at this object, so the spawner has to be declared before the pool
    // that uses it and so destroyed after it.
    return [this](std::function<void()> body) {
      // With a limit of 1 the first call passes, as 0 is below 1, and the second throws. A refused
      // call leaves started_ as it was, so the count covers granted threads alone.
      if (started_ >= fail_from_) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      ++started_;
      return std::thread(std::move(body));
    };
  }
  std::size_t started() const { return started_; }

 private:
  std::size_t fail_from_;
  std::size_t started_ = 0;
};

// Counts the items running at once. Each item waits (a bounded while) for the count it expects to
// be reached, so a pool that runs fewer at once shows it, and one that runs more, too.
class Overlap {
 public:
  explicit Overlap(std::size_t expected) : expected_(expected) {}
  void enter() {
    std::unique_lock lock(mutex_);
    // Count and peak change under one lock, so the peak is a number of items that really were
    // inside together.
    most_ = std::max(most_, ++running_);
    threads_.insert(std::this_thread::get_id());
    // The item that completes the expected count has to free all the waiters, not just one of
    // them.
    changed_.notify_all();
    // The wait looks at the peak, which never falls, and not at the running count: a waiter that
    // wakes after others have left still passes. Once the peak is reached, later items go straight
    // through. If it is never reached, the timeout lets the test fail on most() instead of
    // hanging.
    changed_.wait_for(lock, std::chrono::seconds(5), [&] { return most_ >= expected_; });
  }
  void leave() {
    std::lock_guard lock(mutex_);
    --running_;
  }
  std::size_t most() {
    std::lock_guard lock(mutex_);
    return most_;
  }
  std::size_t threads() {
    std::lock_guard lock(mutex_);
    // The set keeps one entry per thread, however many items that thread ran.
    return threads_.size();
  }

 private:
  const std::size_t expected_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
  std::size_t most_ = 0;
  std::set<std::thread::id> threads_;
};

// The expected number is of items running at once and includes the one the calling thread runs
// itself.
struct ThreadCountCase {
  std::size_t items;
  std::size_t workers;
  std::size_t expected_threads;
};

class PoolThreadCount : public ::testing::TestWithParam<ThreadCountCase> {};

TEST_P(PoolThreadCount, RunsOneItemPerWorkerAtOnceAndReturnsResultsInOrder) {
  const ThreadCountCase c = GetParam();
  std::vector<int> items(c.items);
  std::iota(items.begin(), items.end(), 0);
  // A pool of its own, used through map_on_pool, keeps the expected count independent of the
  // machine, since parallel_map cuts its workers down to the processors it may use.
  WorkerPool pool(DEFAULT_POOL_WORKERS);
  Overlap overlap(c.expected_threads);
  ProgressLog progress;
  // Atomics can be neither copied nor moved, so the vector gets its full size here and must not
  // grow later.
  std::vector<std::atomic<int>> runs(c.items);

  const std::vector<int> results = pool_detail::map_on_pool(
      items, c.workers, progress.callback(),
      [&](const int& item) {
        overlap.enter();
        // Items hold their own positions, 0 to count - 1, so the value of an item is also its
        // index here.
        runs[static_cast<std::size_t>(item)].fetch_add(1);
        overlap.leave();
        return item * 10;
      },
      pool);

  // Too few workers leave the peak low after the timeout, and too many push it above the expected
  // number, so equality checks both sides.
  EXPECT_EQ(overlap.most(), c.expected_threads);
  ASSERT_EQ(results.size(), c.items);
  for (std::size_t i = 0; i < c.items; ++i) {
    EXPECT_EQ(results[i], static_cast<int>(i) * 10);
    EXPECT_EQ(runs[i].load(), 1) << "item " << i;
  }
  // Each finished item must report one new number, so a full run gives 1 up to the item count with
  // none repeated.
  EXPECT_EQ(progress.sorted(), one_to(c.items));
}

// Three items keep 3 of the 16 workers busy, a request for 0 workers still gets one, and 1000
// items are held to 16 at once. With no items enter() is never called and the peak stays 0.
INSTANTIATE_TEST_SUITE_P(Cases, PoolThreadCount,
                         ::testing::Values(ThreadCountCase{0, DEFAULT_POOL_WORKERS, 0},
                                           ThreadCountCase{1, DEFAULT_POOL_WORKERS, 1},
                                           ThreadCountCase{3, DEFAULT_POOL_WORKERS, 3},
                                           ThreadCountCase{3, 0, 1},
                                           ThreadCountCase{40, COPY_POOL_WORKERS, 8},
                                           ThreadCountCase{1000, DEFAULT_POOL_WORKERS, 16}),
                         [](const auto& info) {
                           // GoogleTest wants a unique name of letters, digits and underscores for
                           // each case. Two cases have 3 items, so the worker count is part of the
                           // name, as in "3_items_0_workers".
                           const ThreadCountCase& c = info.param;
                           return std::to_string(c.items) + "_items_" + std::to_string(c.workers) +
                                  "_workers";
                         });

// Sets its promise to the thread that frees it; a moved-from one frees nothing, so a value freed
// twice (or a copy freed besides) breaks the promise's one setting.
struct FreedOn {
  explicit FreedOn(std::shared_ptr<std::promise<std::thread::id>> promise)
      : done(std::move(promise)) {}
  // Declaring the move constructor also removes the implicit copy constructor, so the value can
  // only be handed on by moving. The move empties the source pointer, which is what the destructor
  // tests.
  FreedOn(FreedOn&& other) noexcept : done(std::move(other.done)) {}
  FreedOn& operator=(FreedOn&&) = delete;
  ~FreedOn() {
    // A second set_value would throw, and an exception leaving a destructor ends the program, so a
    // double free cannot pass unnoticed.
    if (done) done->set_value(std::this_thread::get_id());
  }
  std::shared_ptr<std::promise<std::thread::id>> done;
};

TEST(ReleaseOnPool, FreesTheValueOnceOnAnotherThread) {
  auto promise = std::make_shared<std::promise<std::thread::id>>();
  // The future has to be taken first, because the next statement moves the promise away.
  std::future<std::thread::id> freed = promise->get_future();
  release_on_pool(FreedOn(std::move(promise)));
  // The wait is bounded so that a value that is never freed fails the test instead of blocking it.
  ASSERT_EQ(freed.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_NE(freed.get(), std::this_thread::get_id());
}

struct WorkerLimitCase {
  std::size_t requested;
  std::size_t processors;
  std::size_t expected;
};

class PoolWorkerLimit : public ::testing::TestWithParam<WorkerLimitCase> {};

TEST_P(PoolWorkerLimit, NeverMoreWorkersThanProcessorsNorFewerThanOne) {
  const WorkerLimitCase c = GetParam();
  EXPECT_EQ(pool_workers(c.requested, c.processors), c.expected);
}

// A request is cut to the processors, as 16 on 8 gives 8, but is not raised to them, as 8 on 64
// stays 8. A zero on either side still gives one worker.
INSTANTIATE_TEST_SUITE_P(Cases, PoolWorkerLimit,
                         ::testing::Values(WorkerLimitCase{16, 8, 8}, WorkerLimitCase{16, 1, 1},
                                           WorkerLimitCase{8, 64, 8}, WorkerLimitCase{0, 8, 1},
                                           WorkerLimitCase{16, 0, 1}));

// Restricts the calling thread (and the threads it starts) to one processor while alive.
class OneProcessor {
 public:
  OneProcessor() {
    CPU_ZERO(&saved_);
    // If the mask cannot be read, restricted_ stays false and the destructor leaves the affinity
    // alone.
    if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      // The first processor of the current mask is chosen, not simply number 0, because the
      // process may not be allowed to run on 0.
      if (!CPU_ISSET(cpu, &saved_)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      restricted_ = ::sched_setaffinity(0, sizeof one, &one) == 0;
      return;
    }
  }
  ~OneProcessor() {
    // The saved mask goes back only if it was really replaced. Otherwise the tests that follow in
    // this process would stay on one processor.
    if (restricted_) ::sched_setaffinity(0, sizeof saved_, &saved_);
  }
  bool restricted() const { return restricted_; }

 private:
  cpu_set_t saved_;
  bool restricted_ = false;
};

TEST(ParallelMap, StartsNoMoreWorkersThanTheProcessorsItMayRunOn) {
  std::vector<int> items(200);
  std::iota(items.begin(), items.end(), 0);
  std::mutex lock;
  // Declared outside the block because it is read after the affinity has been restored.
  std::set<std::thread::id> workers;
  {
    const OneProcessor one;
    ASSERT_TRUE(one.restricted());
    // The count has to follow the affinity of the calling thread, not the number of processors in
    // the machine.
    EXPECT_EQ(processor_count(), 1u);
    const std::vector<int> results =
        parallel_map(items, DEFAULT_POOL_WORKERS, {}, [&](const int& item) {
          std::lock_guard guard(lock);
          workers.insert(std::this_thread::get_id());
          return item + 1;
        });
    ASSERT_EQ(results.size(), items.size());
    EXPECT_EQ(results.back(), 200);
  }
  // All 200 items ran on a single thread, although 16 workers were asked for.
  EXPECT_EQ(workers.size(), 1u);
  EXPECT_GE(processor_count(), 1u);
}

TEST(ParallelMap, EmptyListNeverCallsTheOperationOrTheProgress) {
  const std::vector<std::string> items;
  bool called = false;
  // Both callbacks set the same flag, so one check covers the two of them.
  const auto results = parallel_map(
      items, DEFAULT_POOL_WORKERS, [&](std::size_t) { called = true; },
      [&](const std::string&) {
        called = true;
        return 1;
      });
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(called);
}

TEST(ParallelMap, OneItemReportsProgressOnceWithOne) {
  const std::vector<std::string> items{"only"};
  ProgressLog progress;
  const auto results = parallel_map(items, DEFAULT_POOL_WORKERS, progress.callback(),
                                    [](const std::string& item) { return item + "!"; });
  EXPECT_EQ(results, std::vector<std::string>{"only!"});
  EXPECT_EQ(progress.sorted(), std::vector<std::size_t>{1});
}

TEST(ParallelMap, ErrorsInTheMiddleStopNothing) {
  std::vector<int> items(12);
  std::iota(items.begin(), items.end(), 0);
  std::vector<std::atomic<int>> runs(items.size());

  // Here a failure is a returned value, which the map stores like any other result. A thrown
  // exception is handled differently, as the ParallelMapFaults tests show.
  const std::vector<Outcome> results = parallel_map(items, 4, {}, [&](const int& item) -> Outcome {
    runs[static_cast<std::size_t>(item)].fetch_add(1);
    if (item == 4 || item == 5 || item == 9) {
      return std::unexpected("item " + std::to_string(item) + " failed");
    }
    return item + 100;
  });

  ASSERT_EQ(results.size(), items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(runs[i].load(), 1) << "item " << i;
    if (i == 4 || i == 5 || i == 9) {
      ASSERT_FALSE(results[i].has_value()) << "item " << i;
      EXPECT_EQ(results[i].error(), "item " + std::to_string(i) + " failed");
    } else {
      ASSERT_TRUE(results[i].has_value()) << "item " << i;
      EXPECT_EQ(*results[i], static_cast<int>(i) + 100);
    }
  }
}

TEST(ParallelMap, ResultsFollowItemOrderWhateverTheOrderOfCompletion) {
  // Early items take longest, so they finish last.
  std::vector<int> items(24);
  std::iota(items.begin(), items.end(), 0);
  const auto results = parallel_map(items, 8, {}, [](const int& item) {
    // Item 0 sleeps 200 * 24 = 4800 microseconds and item 23 only 200, so results stored in order
    // of completion would come out wrong.
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (24 - item)));
    return std::to_string(item);
  });
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(results[i], std::to_string(i));
}

TEST(ParallelMap, CancelFlagAlreadySetTurnsEveryItemIntoTheCancelErrorWithFullProgress) {
  JobCancellation job;
  ASSERT_TRUE(request_job_cancel(job));
  const std::vector<int> items{1, 2, 3, 4, 5, 6, 7};
  std::atomic<int> work_done{0};
  ProgressLog progress;

  const std::vector<Outcome> results = parallel_map(
      items, DEFAULT_POOL_WORKERS, progress.callback(), [&](const int& item) -> Outcome {
        // The map is given no cancel flag. The operation checks it and returns an error, so a
        // cancelled item still counts as done and progress runs up to 7.
        if (auto cancelled = check_cancelled(job.cancel); !cancelled) {
          return std::unexpected(cancelled.error());
        }
        work_done.fetch_add(1);
        return item;
      });

  ASSERT_EQ(results.size(), items.size());
  for (const Outcome& result : results) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  }
  EXPECT_EQ(work_done.load(), 0);
  EXPECT_EQ(progress.sorted(), one_to(items.size()));
}

TEST(ParallelMap, ACancelRequestDuringTheRunDrainsTheItemsNotYetStarted) {
  JobCancellation job;
  const std::vector<int> items{0, 1, 2, 3, 4, 5};
  // One worker makes the order of items deterministic.
  const std::vector<Outcome> results = parallel_map(items, 1, {}, [&](const int& item) -> Outcome {
    if (auto cancelled = check_cancelled(job.cancel); !cancelled) {
      return std::unexpected(cancelled.error());
    }
    if (item == 2) {
      // Item 2 passed its own check before making the request, so it still returns its value.
      // Items 3 to 5 check afterwards and get the error.
      EXPECT_TRUE(request_job_cancel(job));
    }
    return item;
  });

  ASSERT_EQ(results.size(), 6u);
  EXPECT_EQ(results[0], Outcome(0));
  EXPECT_EQ(results[1], Outcome(1));
  EXPECT_EQ(results[2], Outcome(2));
  for (std::size_t i = 3; i < results.size(); ++i) {
    EXPECT_EQ(results[i], Outcome(std::unexpected("FMOD_CANCELLED"))) << "item " << i;
  }
}

TEST(ParallelMap, ItemsAreBorrowedNotCopied) {
  const std::vector<std::string> items{"a", "b", "c", "d"};
  // Returning the address shows whether the operation was given the caller's element or a copy.
  // The pointers stay good after the call because items outlives it.
  const auto addresses = parallel_map(items, 2, {}, [](const std::string& item) { return &item; });
  for (std::size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(addresses[i], &items[i]);
}

TEST(ParallelMap, MoveOnlyResultsWithoutDefaultConstructor) {
  // The unique_ptr makes the type move-only and the explicit constructor takes away the default
  // one, so results cannot be prepared as default values and assigned later, nor copied out.
  struct Holder {
    explicit Holder(int v) : value(std::make_unique<int>(v)) {}
    std::unique_ptr<int> value;
  };
  const std::vector<int> items{3, 1, 2};
  const std::vector<Holder> results =
      parallel_map(items, 3, {}, [](const int& item) { return Holder(item * 2); });
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(*results[0].value, 6);
  EXPECT_EQ(*results[1].value, 2);
  EXPECT_EQ(*results[2].value, 4);
}

// The caller is the one worker sure to be there: when the item that throws is its own, and no pool
// thread has joined (a pool without threads, a machine with one processor), it still takes every
// item left, as the other workers would.
TEST(ParallelMapFaults, AThrowingOperationFailsTheWholeCallAfterEveryOtherItemRan) {
  // With three workers asked for, these pools leave the caller alone, give it one helper, or hold
  // more threads than it needs.
  for (const std::size_t threads : {0u, 1u, 3u}) {
    SCOPED_TRACE("pool threads " + std::to_string(threads));
    WorkerPool pool(threads);
    std::vector<int> items(30);
    std::iota(items.begin(), items.end(), 0);
    std::vector<std::atomic<int>> runs(items.size());

    try {
      (void)pool_detail::map_on_pool(
          items, 3, {},
          [&](const int& item) {
            // Counted before the throw, so the broken item must show one run like the others.
            runs[static_cast<std::size_t>(item)].fetch_add(1);
            if (item == 5) throw std::runtime_error("broken item");
            // The short sleep spreads the items over the workers, so others are likely still busy
            // when item 5 throws.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            return item;
          },
          pool);
      // This failure does not end the test, so the run counts below are checked as well.
      ADD_FAILURE() << "expected an internal fault";
    } catch (const InternalFault& fault) {
      // The caller sees one fixed text whatever was thrown; "broken item" does not come through.
      // SideTask differs and passes on the exception of its work.
      EXPECT_STREQ(fault.what(), "a scoped thread panicked");
    }
    // Every worker has been joined: nothing runs after the call, and every item was taken once.
    for (std::size_t i = 0; i < items.size(); ++i)
      EXPECT_EQ(runs[i].load(), 1) << "item " << i;
  }
}

TEST(ParallelMapFaults, AThrowingProgressCallbackIsAFaultToo) {
  const std::vector<int> items{1, 2, 3};
  EXPECT_THROW((void)parallel_map(
                   items, 2,
                   [](std::size_t done) {
                     // The operation itself succeeds on every item here, so the fault can come
                     // only from the callback.
                     if (done == 2) throw std::logic_error("progress");
                   },
                   [](const int& item) { return item; }),
               InternalFault);
}

struct SpawnFailureCase {
  std::size_t fail_from;  // threads the system lets us start
  std::size_t items;
  std::size_t workers;
};

class PoolSpawnFailure : public ::testing::TestWithParam<SpawnFailureCase> {};

// A system that refuses threads leaves a smaller pool (or none): every item still runs once, the
// caller taking what the pool cannot.
TEST_P(PoolSpawnFailure, APoolWithFewerThreadsThanAskedStillRunsEveryItemOnce) {
  const SpawnFailureCase c = GetParam();
  // Declared before the pool, whose spawn function points at it.
  CountingSpawner spawner(c.fail_from);
  WorkerPool pool(16, spawner.spawner());
  // The pool asks for 16 threads, stops at the refusal and keeps what it has, without letting the
  // exception out of its constructor.
  EXPECT_EQ(spawner.started(), c.fail_from);
  EXPECT_EQ(pool.thread_count(), c.fail_from);

  std::vector<int> items(c.items);
  std::iota(items.begin(), items.end(), 0);
  std::vector<std::atomic<int>> runs(c.items);
  // The caller works beside the pool threads, hence the + 1: one thread and 4 workers give min(4,
  // 2) = 2 at once, and three threads and 16 workers give 4.
  Overlap overlap(std::min(c.workers, c.fail_from + 1));
  const std::vector<int> results = pool_detail::map_on_pool(
      items, c.workers, {},
      [&](const int& item) {
        overlap.enter();
        runs[static_cast<std::size_t>(item)].fetch_add(1);
        overlap.leave();
        return item;
      },
      pool);
  ASSERT_EQ(results.size(), c.items);
  for (std::size_t i = 0; i < c.items; ++i)
    EXPECT_EQ(runs[i].load(), 1) << "item " << i;
  EXPECT_EQ(overlap.most(), std::min(c.workers, c.fail_from + 1));
  if (c.fail_from == 0) {
    EXPECT_EQ(overlap.threads(), 1u);  // the caller alone
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, PoolSpawnFailure,
                         ::testing::Values(SpawnFailureCase{0, 5, 4}, SpawnFailureCase{1, 20, 4},
                                           SpawnFailureCase{3, 50, 16}),
                         [](const auto& info) {
                           const SpawnFailureCase& c = info.param;
                           return "starts_" + std::to_string(c.fail_from) + "_for_" +
                                  std::to_string(c.workers) + "_workers";
                         });

// Items that map over lists of their own on the same pool: with every pool thread taken by an
// outer item, the inner calls still end, their callers doing their items.
TEST(WorkerPool, ParallelRunsNestedInsidePoolTasksAlwaysEnd) {
  WorkerPool pool(2);
  std::vector<int> outer(8);
  std::iota(outer.begin(), outer.end(), 0);
  const std::vector<int> sums = pool_detail::map_on_pool(
      outer, 8, {},
      [&](const int& item) {
        std::vector<int> inner(50, item);
        // The inner call runs on a thread that may itself belong to the pool. If it only waited
        // for free pool threads, two outer items could hold both and wait for ever.
        const std::vector<int> doubled = pool_detail::map_on_pool(
            inner, 8, {}, [](const int& value) { return value * 2; }, pool);
        // Each of the 50 inner values is doubled, so outer item 3 gives 50 * 6 = 300.
        return std::accumulate(doubled.begin(), doubled.end(), 0);
      },
      pool);
  for (std::size_t i = 0; i < outer.size(); ++i)
    EXPECT_EQ(sums[i], static_cast<int>(i) * 100) << i;
}

TEST(WorkerPool, ShutdownRunsWhatIsQueuedJoinsAndThenRefuses) {
  std::atomic<int> ran{0};
  WorkerPool pool(1);
  std::promise<void> release;
  // A shared_future can be copied, so the task that captures it can be copied too.
  std::shared_future<void> released = release.get_future().share();
  // The one thread is held while more tasks queue behind it.
  ASSERT_TRUE(pool.post([released, &ran] {
    released.wait();
    ran.fetch_add(1);
  }));
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(pool.post([&ran] { ran.fetch_add(1); }));
  // shutdown() waits for the held task, so it runs on a thread of its own while this one releases
  // that task. Called here before the release, it would not return.
  std::thread shutting([&pool] { pool.shutdown(); });
  release.set_value();
  shutting.join();
  // The held task and the 20 behind it make 21, so shutting down drops nothing that was queued.
  EXPECT_EQ(ran.load(), 21);
  EXPECT_EQ(pool.thread_count(), 0u);
  // Adding 100 makes a task that runs after all stand out in the last count.
  EXPECT_FALSE(pool.post([&ran] { ran.fetch_add(100); }));
  EXPECT_EQ(pool.reserve_threads(4), 0u);
  // A second shutdown has to return and run nothing more.
  pool.shutdown();
  EXPECT_EQ(ran.load(), 21);
}

TEST(WorkerPool, GrowsOnlyUpToItsLimit) {
  CountingSpawner spawner;
  WorkerPool pool(2, spawner.spawner());
  // Asking for fewer threads than the pool has does not shrink it.
  EXPECT_EQ(pool.reserve_threads(1), 2u);
  EXPECT_EQ(pool.reserve_threads(MOST_POOL_THREADS + 10), MOST_POOL_THREADS);
  // The count includes the two threads the pool began with, so growing adds only those still
  // lacking.
  EXPECT_EQ(spawner.started(), MOST_POOL_THREADS);
}

// Flushes wait on the disk, not the processors: they overlap on more threads than this process
// has processors.
TEST(RunWaitingOnDisk, OverlapsMoreJobsThanProcessors) {
  const std::size_t wanted = processor_count() + 4;
  // Each job waits until all the wanted jobs are inside, so a limit at the processor count would
  // show as a lower peak.
  Overlap overlap(wanted);
  std::vector<std::atomic<int>> runs(wanted);
  run_waiting_on_disk(runs.size(), wanted, [&](std::size_t i) {
    overlap.enter();
    runs[i].fetch_add(1);
    overlap.leave();
  });
  EXPECT_EQ(overlap.most(), wanted);
  for (std::size_t i = 0; i < runs.size(); ++i)
    EXPECT_EQ(runs[i].load(), 1) << i;
}

// A forked child (the apply's kill tests run one) has none of the pool's threads, and the pool's
// locks may hold their state: its parallel work must still end, on its one thread.
TEST(WorkerPool, AForkedChildRunsParallelWorkOnItsOwnThread) {
  // The parent's pool is busy on every thread as the child starts.
  std::vector<int> busy(64);
  std::atomic<bool> forked{false};
  std::thread parent_work([&] {
    while (!forked.load()) {
      (void)parallel_map(busy, DEFAULT_POOL_WORKERS, {}, [](const int& v) { return v + 1; });
    }
  });
  // Gives the other thread time to get its parallel work going, so that the fork falls while the
  // pool is in use.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Only the calling thread exists in the child, but the memory, locks and queues are copied as
  // they stood.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // a child that hangs dies of the alarm instead
    std::vector<int> items(500);
    std::iota(items.begin(), items.end(), 0);
    const std::vector<int> doubled =
        parallel_map(items, DEFAULT_POOL_WORKERS, {}, [](const int& v) { return 2 * v; });
    SideTask<int> beside = run_beside([] { return 7; });
    std::atomic<int> flushed{0};
    run_waiting_on_disk(20, 8, [&](std::size_t) { flushed.fetch_add(1); });
    // The child sums its checks up in one flag and an exit code, as failures recorded in its copy
    // of the test framework would not reach the parent. The last doubled value is 2 * 499 = 998.
    const bool right = doubled.size() == items.size() && doubled.back() == 998 &&
                       beside.get() == 7 && flushed.load() == 20 &&
                       process_pool().thread_count() == 0;
    ::_exit(right ? 0 : 3);
  }
  forked = true;
  parent_work.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The alarm ends a hung child by a signal, so this tells a hang or crash from a wrong result,
  // which exits with 3.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(SideTask, GivesTheValueOfWorkRunOnAPoolThread) {
  WorkerPool pool(2);
  std::promise<std::thread::id> started;
  std::future<std::thread::id> on = started.get_future();
  SideTask<int> task = run_beside(
      [&started] {
        started.set_value(std::this_thread::get_id());
        return 42;
      },
      pool);
  // The start is awaited before get() because get() may run work that has not begun on the calling
  // thread, and then the thread ids would be equal.
  ASSERT_EQ(on.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_NE(on.get(), std::this_thread::get_id());
  EXPECT_EQ(task.get(), 42);
}

TEST(SideTask, WorkNoThreadCanTakeRunsOnTheCallerAtGet) {
  CountingSpawner refusing(0);
  WorkerPool pool(2, refusing.spawner());
  // A plain variable is enough, since the pool has no thread that could write it.
  std::thread::id ran_on;
  SideTask<std::string> task = run_beside(
      [&ran_on] {
        ran_on = std::this_thread::get_id();
        return std::string("here");
      },
      pool);
  EXPECT_EQ(task.get(), "here");
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

// Work queued behind a busy pool that loses its handle never runs (what it borrows may be gone);
// work already running holds the handle's end until it is done.
TEST(SideTask, AHandleGoingDropsWorkNotBegunAndWaitsForWorkRunning) {
  WorkerPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> holding;
  ASSERT_TRUE(pool.post([released, &holding] {
    holding.set_value();
    released.wait();
  }));
  // Waits until the only thread is really held, so the side task below has to stay in the queue.
  holding.get_future().wait();
  std::atomic<bool> dropped_ran{false};
  {
    SideTask<int> queued = run_beside(
        [&dropped_ran] {
          dropped_ran = true;
          return 1;
        },
        pool);
  }
  // Released only after the queued handle is gone, so its work had no chance to begin while the
  // handle lived.
  release.set_value();

  std::atomic<bool> finished{false};
  std::promise<void> begun;
  {
    SideTask<int> running = run_beside(
        [&finished, &begun] {
          begun.set_value();
          // Long enough that a handle that did not wait would leave the block with finished still
          // false.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          finished = true;
          return 2;
        },
        pool);
    // The handle must go while the work is running; before it begins, the work would be dropped
    // instead.
    begun.get_future().wait();
  }
  EXPECT_TRUE(finished.load());
  // Shutdown runs whatever is still queued, so dropped work that had been left in the queue would
  // have run by the check below.
  pool.shutdown();
  EXPECT_FALSE(dropped_ran.load());
}

TEST(SideTask, AnExceptionOfTheWorkComesOutOfGet) {
  WorkerPool pool(1);
  SideTask<int> task = run_beside([]() -> int { throw InternalFault("side work broke"); }, pool);
  try {
    (void)task.get();
    FAIL() << "expected the work's fault";
  } catch (const InternalFault& fault) {
    // Type and text arrive unchanged, unlike the fixed text of a mapped call.
    EXPECT_STREQ(fault.what(), "side work broke");
  }
}

}  // namespace
}  // namespace tolvaric::fmod

namespace tolvaric::fmod {
namespace {

// Every index falls in exactly one batch, batches are whole runs of neighbours no longer than
// asked (a batch of 0 taken as 1), and the progress gives 1..count once each.
TEST(ForEachBatch, CoversEveryIndexOnceInNeighbouringBatchesWithFullProgress) {
  struct Case {
    std::size_t count;
    std::size_t batch;
  };
  // Covers an empty range, a range shorter than its batch, a batch of 0, an exact fit and one
  // index too many: 65 in batches of 64 makes a second batch of one.
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{7, 0}, Case{64, 64}, Case{65, 64},
                       Case{1000, 32}, Case{1000, 1}}) {
    SCOPED_TRACE(std::to_string(c.count) + " items in batches of " + std::to_string(c.batch));
    std::vector<std::atomic<int>> seen(c.count);
    std::mutex lock;
    std::vector<std::pair<std::size_t, std::size_t>> batches;
    std::set<std::size_t> reported;
    for_each_batch(
        c.count, 8, c.batch,
        [&](std::size_t done) {
          std::lock_guard guard(lock);
          // insert() reports false for a number already there, so a repeated progress number fails
          // at once.
          EXPECT_TRUE(reported.insert(done).second) << done;
        },
        [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i)
            seen[i].fetch_add(1);
          std::lock_guard guard(lock);
          batches.emplace_back(begin, end);
        });
    for (std::size_t i = 0; i < c.count; ++i)
      EXPECT_EQ(seen[i].load(), 1) << i;
    const std::size_t batch = std::max<std::size_t>(c.batch, 1);
    // Batches finish in any order and are sorted by their start so that each can be compared with
    // its place.
    std::sort(batches.begin(), batches.end());
    // Rounds up: 65 items in batches of 64 give (65 + 63) / 64 = 2, and 0 items give 0.
    EXPECT_EQ(batches.size(), (c.count + batch - 1) / batch);
    for (std::size_t k = 0; k < batches.size(); ++k) {
      EXPECT_EQ(batches[k].first, k * batch);
      // The last batch stops at the count, so the second of 65 items is 64 to 65 and not 64 to
      // 128.
      EXPECT_EQ(batches[k].second, std::min(c.count, (k + 1) * batch));
    }
    EXPECT_EQ(reported.size(), c.count);
    // An empty set has no last element, so the largest number is read only if there were items.
    if (c.count > 0) {
      EXPECT_EQ(*reported.rbegin(), c.count);
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
