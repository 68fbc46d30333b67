/*
 * Runs queued tasks on a fixed set of threads, and gives long work a new thread per call. In both
 * classes lock_ guards the shared state and is released before a task runs or a thread is joined.
 * Stopping moves the threads out of their member under the lock and then joins them, so it must
 * not be called from one of those threads.
 */
#include "lib/threads.h"

#include <system_error>

namespace tolvaric {

TaskExecutor::TaskExecutor(unsigned threads) {
  if (threads == 0) threads = 1;
  threads_.reserve(threads);
  for (unsigned i = 0; i < threads; ++i)
    threads_.emplace_back([this] { work(); });
}

TaskExecutor::~TaskExecutor() {
  stop();
}

bool TaskExecutor::post(std::function<void()> task) {
  {
    std::lock_guard guard(lock_);
    if (stopped_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

void TaskExecutor::work() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      // The queue is tested rather than stopping_: during a stop the wait keeps returning at once
      // until the last task is taken, and only then does the thread end.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
  }
}

void TaskExecutor::stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard guard(lock_);
    if (stopping_) return;
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads)
    thread.join();
  std::lock_guard guard(lock_);
  stopped_ = true;
}

BlockingPool::~BlockingPool() {
  stop();
}

void BlockingPool::reap_finished_locked(std::vector<std::thread>& to_join) {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (*it->done) {
      to_join.push_back(std::move(it->thread));
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

bool BlockingPool::spawn(std::function<void()> work) {
  std::vector<std::thread> finished;
  bool started = false;
  {
    // The lock is held until the new worker is in the list. The worker needs the same lock to set
    // its flag, so no flag is set before its entry exists.
    std::lock_guard guard(lock_);
    if (!stopped_) {
      reap_finished_locked(finished);
      auto done = std::make_shared<bool>(false);
      try {
        std::thread thread([this, done, work = std::move(work)] {
          work();
          std::lock_guard inner(lock_);
          *done = true;
        });
        workers_.push_back({std::move(thread), done});
        started = true;
      } catch (const std::system_error&) {
        started = false;
      }
    }
  }
  // Finished threads are joined outside the lock; they only have their return left.
  for (std::thread& thread : finished)
    thread.join();
  return started;
}

void BlockingPool::stop() {
  std::list<Worker> workers;
  {
    std::lock_guard guard(lock_);
    stopped_ = true;
    workers.swap(workers_);
  }
  // Joined without the lock, because a worker takes it to set done before it ends.
  for (Worker& worker : workers)
    worker.thread.join();
}

}  // namespace tolvaric
