/*
 * Keeps a virtual clock and a list of sent events that the updater's threads and the test share.
 * One mutex guards the elapsed time, the number of sleepers and the events, and each change that a
 * waiter may look for wakes all waiters on one condition variable. A test waits until the updater
 * sleeps, advances the clock, and then waits for the events that follow.
 */
#include "updates/support/fake_host.h"

namespace tolvaric::testing {

namespace {
// Measured in real time, so a thread that never gets there fails the test instead of hanging it.
constexpr auto kWaitLimit = std::chrono::seconds(20);
}

std::chrono::steady_clock::time_point FakeHost::epoch() {
  return std::chrono::steady_clock::time_point(std::chrono::hours(1000));
}

HostStatus FakeHost::emit_to_all(std::string_view event, std::string_view payload) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::string(payload), epoch() + elapsed_});
  changed_.notify_all();
  return {};
}

std::chrono::steady_clock::time_point FakeHost::monotonic_now() {
  std::lock_guard lock(mutex_);
  return epoch() + elapsed_;
}

std::chrono::system_clock::time_point FakeHost::utc_now() {
  std::lock_guard lock(mutex_);
  // The system clock may count in coarser steps than nanoseconds, so the conversion must be
  // explicit.
  return std::chrono::system_clock::time_point(std::chrono::hours(500000)) +
         std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
}

bool FakeHost::sleep_for(std::chrono::nanoseconds duration, std::stop_token stop) {
  std::unique_lock lock(mutex_);
  // The deadline is fixed under the lock before the sleeper is counted, so once wait_for_sleepers
  // has seen this thread, an advance by the full duration is sure to reach it.
  const auto deadline = elapsed_ + duration;
  ++sleepers_;
  changed_.notify_all();
  // Returns true when the deadline is reached and false when a stop is requested first. A duration
  // of zero or less does not wait.
  const bool finished = changed_.wait(lock, stop, [&] { return elapsed_ >= deadline; });
  --sleepers_;
  changed_.notify_all();
  return finished;
}

void FakeHost::advance(std::chrono::nanoseconds by) {
  std::lock_guard lock(mutex_);
  elapsed_ += by;
  // Sleepers and waiting tests share the condition variable with different conditions, so all are
  // woken and each checks its own.
  changed_.notify_all();
}

bool FakeHost::wait_for_sleepers(int count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kWaitLimit, [&] { return sleepers_ >= count; });
}

bool FakeHost::wait_for_events(std::size_t count) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, kWaitLimit, [&] { return events_.size() >= count; });
}

std::vector<RecordedEvent> FakeHost::events() {
  std::lock_guard lock(mutex_);
  return events_;
}

void FakeHost::clear_events() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

}  // namespace tolvaric::testing
