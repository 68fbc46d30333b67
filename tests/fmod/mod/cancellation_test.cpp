#include "fmod/mod/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tolvaric::fmod {
namespace {

bool committed(JobCancellation& job) {
  std::lock_guard lock(job.cancelLock);
  return job.committed;
}

TEST(Cancellation, TheCancelledErrorIsRecognisedExactly) {
  EXPECT_EQ(cancelled_error(), "FMOD_CANCELLED");
  EXPECT_TRUE(is_cancelled_error(cancelled_error()));
  CancelFlag set{true};
  EXPECT_TRUE(is_cancelled_error(check_cancelled(set).error()));
  // A message that merely mentions the word, or differs in case or spacing, is a failure.
  for (const char* other :
       {"", "fmod_cancelled", "FMOD_CANCELLED ", "Metadata/x.xml: FMOD_CANCELLED", "CANCELLED"}) {
    EXPECT_FALSE(is_cancelled_error(other)) << other;
  }
}

TEST(Cancellation, FreshBlockIsRunningAndUncommitted) {
  JobCancellation job;
  EXPECT_FALSE(job.cancel.load());
  EXPECT_FALSE(committed(job));
  EXPECT_TRUE(check_cancelled(job.cancel).has_value());
}

TEST(Cancellation, CheckCancelledFailsEveryTimeWhileTheFlagIsSetAndNeverClearsIt) {
  JobCancellation job;
  ASSERT_TRUE(request_job_cancel(job));
  for (int call = 0; call < 2; ++call) {
    const auto result = check_cancelled(job.cancel);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  }
  EXPECT_TRUE(job.cancel.load());

  reset_job_cancellation(job);
  EXPECT_FALSE(job.cancel.load());
  EXPECT_TRUE(check_cancelled(job.cancel).has_value());
}

TEST(Cancellation, RequestAfterCommitAnswersFalseAndLeavesTheFlagClear) {
  JobCancellation job;
  ASSERT_TRUE(begin_uncancellable_phase(job).has_value());
  EXPECT_FALSE(request_job_cancel(job));
  EXPECT_FALSE(request_job_cancel(job));
  EXPECT_FALSE(job.cancel.load());
  EXPECT_TRUE(committed(job));
  EXPECT_TRUE(check_cancelled(job.cancel).has_value());
}

TEST(Cancellation, CommitAfterAcceptedRequestFailsAndStaysUncommitted) {
  JobCancellation job;
  ASSERT_TRUE(request_job_cancel(job));
  const auto commit = begin_uncancellable_phase(job);
  ASSERT_FALSE(commit.has_value());
  EXPECT_EQ(commit.error(), "FMOD_CANCELLED");
  EXPECT_FALSE(committed(job));
  EXPECT_TRUE(job.cancel.load());
}

TEST(Cancellation, JobStartClearsBothMarksOfThePreviousJob) {
  JobCancellation job;
  ASSERT_TRUE(begin_uncancellable_phase(job).has_value());
  reset_job_cancellation(job);
  EXPECT_FALSE(committed(job));
  // The new job is cancellable again.
  EXPECT_TRUE(request_job_cancel(job));
  EXPECT_TRUE(job.cancel.load());
  reset_job_cancellation(job);
  EXPECT_FALSE(job.cancel.load());
  EXPECT_TRUE(begin_uncancellable_phase(job).has_value());
}

// The interface thread's request and the apply's commit race; exactly one of them wins, and the
// loser sees the winner's mark.
TEST(Cancellation, CommitAndCancelRaceHasExactlyOneWinner) {
  JobCancellation job;
  int commits_won = 0;
  int cancels_won = 0;
  for (int round = 0; round < 500; ++round) {
    reset_job_cancellation(job);
    std::atomic<bool> go{false};
    bool commit_ok = false;
    bool request_ok = false;
    std::thread apply([&] {
      while (!go.load()) {
      }
      commit_ok = begin_uncancellable_phase(job).has_value();
    });
    std::thread interface([&] {
      while (!go.load()) {
      }
      request_ok = request_job_cancel(job);
    });
    go.store(true);
    apply.join();
    interface.join();

    ASSERT_NE(commit_ok, request_ok) << "round " << round;
    if (commit_ok) {
      ++commits_won;
      EXPECT_FALSE(job.cancel.load());
      EXPECT_TRUE(committed(job));
    } else {
      ++cancels_won;
      EXPECT_TRUE(job.cancel.load());
      EXPECT_FALSE(committed(job));
    }
  }
  EXPECT_EQ(commits_won + cancels_won, 500);
}

}  // namespace
}  // namespace tolvaric::fmod
