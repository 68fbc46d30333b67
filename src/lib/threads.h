#pragma once
// The two kinds of threads the command layer owns: a fixed executor for command tasks, which only
// ever wait briefly, and a blocking pool that gives each long piece of work (an engine job, an
// FMOD Studio run) a thread of its own. Both are joined before their owner goes away.

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvaric {

class TaskExecutor {
 public:
  explicit TaskExecutor(unsigned threads);
  ~TaskExecutor();
  TaskExecutor(const TaskExecutor&) = delete;
  TaskExecutor& operator=(const TaskExecutor&) = delete;

  // False once stopped; the task is then not run.
  bool post(std::function<void()> task);
  // Runs what is queued, then joins every thread. Tasks posted meanwhile by running tasks still
  // run.
  void stop();

 private:
  void work();
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  bool stopped_ = false;
  std::vector<std::thread> threads_;
};

class BlockingPool {
 public:
  BlockingPool() = default;
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  // Starts the work on a new thread. False when the pool was stopped or no thread could start.
  bool spawn(std::function<void()> work);
  // Refuses new work and joins every thread, waiting for the work they run.
  void stop();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<bool> done;  // guarded by lock_
  };
  void reap_finished_locked(std::vector<std::thread>& to_join);
  std::mutex lock_;
  bool stopped_ = false;
  std::list<Worker> workers_;
};

}  // namespace tolvaric
