#include "fmod/mod/cancellation.h"

namespace tolvaric::fmod {

std::string cancelled_error() {
  return std::string(CANCELLED_ERROR);
}

bool is_cancelled_error(std::string_view error) {
  return error == CANCELLED_ERROR;
}

std::expected<void, std::string> check_cancelled(const CancelFlag& cancel) {
  if (cancel.load()) return std::unexpected(cancelled_error());
  return {};
}

std::expected<void, std::string> begin_uncancellable_phase(JobCancellation& job) {
  std::lock_guard lock(job.cancelLock);
  if (job.cancel.load()) return std::unexpected(cancelled_error());
  job.committed = true;
  return {};
}

bool request_job_cancel(JobCancellation& job) {
  std::lock_guard lock(job.cancelLock);
  if (job.committed) return false;
  job.cancel.store(true);
  return true;
}

void reset_job_cancellation(JobCancellation& job) {
  std::lock_guard lock(job.cancelLock);
  job.committed = false;
  job.cancel.store(false);
}

}  // namespace tolvaric::fmod
