#pragma once
// Cancellation of engine jobs: one shared flag that long-running loops and pool items test as they
// go, and a commit mark after which a direct apply can no longer be cancelled.

#include <atomic>
#include <expected>
#include <mutex>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// The error of every operation that stops because of a cancel request, defined here and nowhere
// else. The page recognises it by this exact text; engine code makes it with cancelled_error()
// and recognises it with is_cancelled_error().
inline constexpr std::string_view CANCELLED_ERROR = "FMOD_CANCELLED";

// The error value an operation returns when it stops for a cancel request.
std::string cancelled_error();

// Whether an operation's error is the cancellation rather than a failure.
bool is_cancelled_error(std::string_view error);

// The flag handed down to loops and item operations.
using CancelFlag = std::atomic<bool>;

// The application state holds exactly one of these, shared by all engine jobs (one job at a time).
struct JobCancellation {
  // Set only by request_job_cancel, read without a lock by every cancellable loop.
  CancelFlag cancel{false};
  // Orders request_job_cancel against begin_uncancellable_phase; guards `committed`. Never held
  // together with a lock of the worker pool.
  std::mutex cancelLock;
  // True once the running job has entered its uncancellable phase.
  bool committed = false;
};

// Success while the flag is clear, the error CANCELLED_ERROR once it is set. Never changes the
// flag.
[[nodiscard]] std::expected<void, std::string> check_cancelled(const CancelFlag& cancel);

// Marks the job committed, or answers CANCELLED_ERROR (leaving it uncommitted) when a cancel
// request came first. A direct apply calls it once, before its first write into the project.
[[nodiscard]] std::expected<void, std::string> begin_uncancellable_phase(JobCancellation& job);

// Records a cancel request and answers true, or answers false and changes nothing when the job is
// already committed.
bool request_job_cancel(JobCancellation& job);

// The start of every engine job: clears `committed` and `cancel` under the lock. The caller takes
// the job lock first.
void reset_job_cancellation(JobCancellation& job);

}  // namespace tolvaric::fmod
