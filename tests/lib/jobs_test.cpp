// Busy and cancel while a job is held open, one job at a time, a job body that throws, the plan
// and migrated-copy records, and shutdown with a job in flight.

#include "lib/jobs.h"
#include "fmod/studio_check/check_run.h"
#include "lib/engine_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace tolvaric::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The complete reply of a cancelled analysis, compared as text, so key order and spacing count.
const std::string CANCELLED = R"({"success":false,"error":"FMOD_CANCELLED"})";

// Holds the jobs that reach it while armed, until opened; records who arrived.
class Gate {
 public:
  // Clears open_ so that a gate can be used again. Earlier arrivals are kept, so wait_for_arrivals
  // counts from the gate's creation and not from the last arm().
  void arm() {
    std::lock_guard guard(lock_);
    armed_ = true;
    open_ = false;
  }
  void pass(std::string_view who) {
    std::unique_lock guard(lock_);
    // An unarmed gate lets jobs through without recording them.
    if (!armed_) return;
    arrived_.emplace_back(who);
    changed_.notify_all();
    // The wait gives up the mutex while the job is parked, which lets the test read the arrivals
    // and open the gate.
    changed_.wait(guard, [this] { return open_; });
  }
  // open_ frees the jobs already parked, and clearing armed_ lets later ones pass without
  // stopping. Opening a gate that was never armed holds nobody up, so TearDown can open both.
  void open() {
    std::lock_guard guard(lock_);
    open_ = true;
    armed_ = false;
    changed_.notify_all();
  }
  void wait_for_arrivals(std::size_t count) {
    std::unique_lock guard(lock_);
    // The time limit turns a job that never arrives into a failed test instead of a hang; the test
    // then carries on.
    if (!changed_.wait_for(guard, 2min, [&] { return arrived_.size() >= count; }))
      ADD_FAILURE() << "only " << arrived_.size() << " arrivals";
  }
  std::vector<std::string> arrived() {
    std::lock_guard guard(lock_);
    return arrived_;
  }

 private:
  std::mutex lock_;
  // Serves both directions, a test waiting for arrivals and jobs waiting for the opening, hence
  // notify_all in both places.
  std::condition_variable changed_;
  bool armed_ = false;
  bool open_ = false;
  std::vector<std::string> arrived_;
};

// Builds a driver whose hooks can park a job at its start, park an apply once it has committed, or
// throw from inside a job.
class JobsTest : public ScenarioPairTest {
 protected:
  void SetUp() override {
    ScenarioPairTest::SetUp();
    CommandLayerOptions options;
    options.hooks.job_started = [this](std::string_view command) {
      if (throw_in_ == command) {
        // Cleared before the throw so that only one job fails; the same command works again on the
        // next call.
        throw_in_.clear();
        throw std::runtime_error("broken invariant");
      }
      start_gate_.pass(command);
    };
    options.hooks.progress = [this](const fmod::Progress& progress) {
      // Progress from other workflows is ignored, so only an apply can reach the commit gate.
      if (progress.workflow != std::optional<std::string>("apply")) return;
      bool committed;
      {
        // The flag is copied under its lock and the lock released before pass(), so the job is
        // never parked while holding cancelLock.
        std::lock_guard guard(state_->cancellation.cancelLock);
        committed = state_->cancellation.committed;
      }
      if (committed) commit_gate_.pass("apply");
    };
    driver_ = std::make_unique<CommandDriver>(std::move(options));
    // The progress hook reads this pointer, so it has to be set before the first job is sent.
    state_ = &driver_->state();
  }
  void TearDown() override {
    // Shutdown waits for running jobs, so a gate left closed by a test that ended early would
    // block it for good.
    start_gate_.open();
    commit_gate_.open();
    // Jobs still in flight end before the driver they report to goes away.
    driver_->layer().shutdown();
    driver_.reset();
  }

  CommandDriver& driver() { return *driver_; }
  // A label other than "donor" selects the target project.
  std::string analyze(const std::string& label) {
    return analyze_args(label == "donor" ? donor_ : target_, label);
  }
  // Stores both inventories, which fmod_create_plan needs before it can build a plan.
  void analyse_both() {
    ASSERT_EQ(envelope_of(driver().call("fmod_analyze_project", analyze("target")))["success"],
              true);
    ASSERT_EQ(envelope_of(driver().call("fmod_analyze_project", analyze("donor")))["success"],
              true);
  }
  std::string plan() {
    Json reply = envelope_of(driver().call("fmod_create_plan", R"({"scope":"changes"})"));
    EXPECT_EQ(reply["success"], true) << reply.dump().substr(0, 300);
    return reply["plan"].value("id", "");
  }
  // Returns a copy taken under the lock, so a test can look at the record without holding it.
  std::optional<MigratedCopy> migrated_copy() {
    std::lock_guard guard(driver().state().migratedCopyLock);
    return driver().state().migratedCopy;
  }
  // Asks through the command as the page does, and not through the jobRunning flag, so the two can
  // be checked against each other.
  bool busy() { return driver().call("fmod_busy") == CommandReply::json("true"); }

  Gate start_gate_;
  Gate commit_gate_;
  // Read by the job hook without a lock, so set it before sending the job that is to throw.
  std::string throw_in_;
  std::unique_ptr<CommandDriver> driver_;
  TolvaricState* state_ = nullptr;
};

TEST_F(JobsTest, NothingRunsSoBusyAndCancelAnswerFalse) {
  EXPECT_FALSE(busy());
  EXPECT_EQ(driver().call("fmod_cancel"), CommandReply::json("false"));
}

TEST_F(JobsTest, CancelDuringAnAnalysisEndsItAndKeepsTheEarlierInventory) {
  ASSERT_EQ(envelope_of(driver().call("fmod_analyze_project", analyze("target")))["success"], true);
  // Read without the lock because call() has waited for the only job to finish.
  auto stored = driver().state().inventories.at("target");

  start_gate_.arm();
  auto reply = driver().send("fmod_analyze_project", analyze("target"));
  // From here the second analysis is known to be running and parked, so busy and cancel cannot
  // come too early.
  start_gate_.wait_for_arrivals(1);
  EXPECT_TRUE(busy());
  EXPECT_EQ(driver().call("fmod_cancel"), CommandReply::json("true"));
  start_gate_.open();
  EXPECT_EQ(await_reply(reply), CommandReply::json(CANCELLED));
  EXPECT_FALSE(busy());
  std::lock_guard guard(driver().state().inventoriesLock);
  // The cancelled run must not have replaced the entry under the same label.
  EXPECT_EQ(driver().state().inventories.at("target"), stored);
}

TEST_F(JobsTest, TwoJobsSentTogetherRunOneAfterTheOther) {
  start_gate_.arm();
  auto first = driver().send("fmod_analyze_project", analyze("target"));
  start_gate_.wait_for_arrivals(1);
  auto second = driver().send("fmod_analyze_project", analyze("donor"));
  // The second is accepted but waits on the job lock while the first is held.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  // Only the first job has reached the start hook; the second would have been recorded here had it
  // begun.
  EXPECT_EQ(start_gate_.arrived().size(), 1u);
  EXPECT_TRUE(busy());
  // Opening also disarms the gate, so the second job does not stop there when its turn comes.
  start_gate_.open();
  EXPECT_EQ(envelope_of(await_reply(first))["success"], true);
  EXPECT_EQ(envelope_of(await_reply(second))["success"], true);
  std::lock_guard guard(driver().state().inventoriesLock);
  EXPECT_EQ(driver().state().inventories.size(), 2u);
  EXPECT_FALSE(driver().state().jobRunning);
}

TEST_F(JobsTest, ACancelledComparisonStillCompletesAndTheFlagDoesNotReachTheNextJob) {
  analyse_both();
  start_gate_.arm();
  auto compared = driver().send("fmod_compare_projects");
  start_gate_.wait_for_arrivals(1);
  // Cancel answers true because a job is running, even though the comparison goes on to succeed.
  EXPECT_EQ(driver().call("fmod_cancel"), CommandReply::json("true"));
  start_gate_.open();
  EXPECT_EQ(envelope_of(await_reply(compared))["success"], true);
  // An analysis does obey the cancel flag, so a flag left over from the comparison would make this
  // one answer with the cancelled envelope.
  EXPECT_EQ(envelope_of(driver().call("fmod_analyze_project", analyze("donor")))["success"], true);
}

TEST_F(JobsTest, AJobBodyThatThrowsIsRefusedAndReleasesEverything) {
  analyse_both();
  throw_in_ = "fmod_create_plan";
  ::testing::internal::CaptureStderr();
  // The caller gets a general refusal; the exception's own text goes to standard error, checked
  // below.
  EXPECT_EQ(driver().call("fmod_create_plan"), CommandReply::refusal("engine job thread"));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("[tolvaric] internal fault in fmod_create_plan: broken "
                                   "invariant\n"));
  EXPECT_FALSE(driver().state().jobRunning);
  EXPECT_FALSE(busy());
  // The job lock was released: the next job runs.
  EXPECT_FALSE(plan().empty());
}

TEST_F(JobsTest, CopyApplySetsTheRecordAndReusesOnlyTheNamedPlan) {
  analyse_both();
  std::string first_plan = plan();
  Json copied = envelope_of(driver().call(
      "fmod_apply_migration", apply_args(target_, donor_, output_, "copy", first_plan)));
  ASSERT_EQ(copied["success"], true) << copied.dump().substr(0, 300);
  ASSERT_TRUE(migrated_copy());
  EXPECT_EQ(migrated_copy()->appliedProjectPath,
            copied["result"]["appliedProjectPath"].get<std::string>());

  // Another plan id: the apply analyses both projects again (their records reach the page).
  std::size_t before = driver().host().events_named(PROGRESS_EVENT).size();
  Json again = envelope_of(driver().call(
      "fmod_apply_migration", apply_args(target_, donor_, output_, "Direct ", "other-id")));
  ASSERT_EQ(again["success"], true);
  // "Direct " has a capital and a trailing blank and is not taken for "direct", so the result is a
  // copy.
  EXPECT_EQ(again["result"]["applyMode"], "copy");
  std::vector<FakeHost::Event> events = driver().host().events_named(PROGRESS_EVENT);
  bool analysed_target = false;
  // Starts at the count taken before the second apply, which leaves out the events of the earlier
  // jobs.
  for (std::size_t i = before; i < events.size(); ++i) {
    Json payload = Json::parse(events[i].payload);
    analysed_target |= payload["label"] == "target";
    EXPECT_EQ(payload["projectPath"], output_.string());
  }
  EXPECT_TRUE(analysed_target);

  // A failed apply leaves the record.
  Json failed = envelope_of(driver().call("fmod_apply_migration",
                                          apply_args(target_, donor_, "  ", "copy", std::nullopt)));
  // The blank output folder makes this apply fail, so the record must still name the second copy.
  EXPECT_EQ(failed["success"], false);
  EXPECT_EQ(migrated_copy()->appliedProjectPath,
            again["result"]["appliedProjectPath"].get<std::string>());
}

TEST_F(JobsTest, DirectApplyPastItsCommitPointRefusesCancelAndClearsTheCopyRecord) {
  analyse_both();
  std::string plan_id = plan();
  ASSERT_EQ(
      envelope_of(driver().call("fmod_apply_migration",
                                apply_args(target_, donor_, output_, "copy", plan_id)))["success"],
      true);
  ASSERT_TRUE(migrated_copy());

  // Armed only after the copy apply has finished, so the direct apply is the one that gets parked.
  commit_gate_.arm();
  auto direct = driver().send("fmod_apply_migration",
                              apply_args(target_, donor_, output_, "direct", plan_id));
  commit_gate_.wait_for_arrivals(1);
  // Past the commit point cancel answers false although the job is still running, as the busy
  // check shows.
  EXPECT_EQ(driver().call("fmod_cancel"), CommandReply::json("false"));
  EXPECT_TRUE(busy());
  commit_gate_.open();
  Json applied = envelope_of(await_reply(direct));
  ASSERT_EQ(applied["success"], true) << applied.dump().substr(0, 300);
  EXPECT_EQ(applied["result"]["applyMode"], "direct");

  // With the record gone, the Studio check has nothing to verify and answers with an error
  // envelope.
  EXPECT_FALSE(migrated_copy());
  EXPECT_EQ(
      driver().call("fmod_studio_check"),
      CommandReply::json(R"({"success":false,"error":"Nenhuma copia migrada para verificar."})"));
  EXPECT_EQ(driver().call("fmod_studio_info"),
            CommandReply::json(R"({"found":false,"version":"","wanted":""})"));
  // The target's stored inventory described the project before the apply; it is gone, so no
  // plan mixes it with the changed files.
  EXPECT_EQ(driver().call("fmod_create_plan"),
            CommandReply::json(R"({"success":false,"error":"Inventarios do alvo e doador sao )"
                               R"(obrigatorios para criar o plano."})"));
  std::lock_guard guard(driver().state().inventoriesLock);
  EXPECT_TRUE(driver().state().inventories.contains("donor"));
  EXPECT_FALSE(driver().state().inventories.contains("target"));
}

TEST_F(JobsTest, ShutdownCancelsARunningJobWaitsForItAndRefusesLaterCalls) {
  start_gate_.arm();
  auto reply = driver().send("fmod_analyze_project", analyze("target"));
  start_gate_.wait_for_arrivals(1);
  // Shutdown blocks until the parked job ends, so it needs its own thread while this one opens the
  // gate.
  std::thread closing([&] { driver().layer().shutdown(); });
  // Shutdown asks the job to stop, then waits for it.
  for (int i = 0; i < 2000 && !driver().state().cancellation.cancel; ++i)
    std::this_thread::sleep_for(5ms);
  // The loop above stops after 2000 polls of 5 ms, about ten seconds, so a flag that never comes
  // is reported here.
  EXPECT_TRUE(driver().state().cancellation.cancel);
  EXPECT_EQ(reply.wait_for(100ms), std::future_status::timeout);
  start_gate_.open();
  closing.join();
  // A zero wait is enough: once shutdown has returned, the job's reply must already be there.
  EXPECT_EQ(reply.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(reply.get(), CommandReply::json(CANCELLED));
  EXPECT_FALSE(driver().state().jobRunning);
  EXPECT_TRUE(driver().call("fmod_analyze_project", analyze("target")).refused);
}

TEST_F(JobsTest, ShutdownWaitsForADirectApplyPastItsCommitPoint) {
  analyse_both();
  std::string plan_id = plan();
  commit_gate_.arm();
  auto direct = driver().send("fmod_apply_migration",
                              apply_args(target_, donor_, output_, "direct", plan_id));
  commit_gate_.wait_for_arrivals(1);
  std::thread closing([&] { driver().layer().shutdown(); });
  // Gives shutdown time to act on the job. The reply must still be pending afterwards, and success
  // at the end shows the apply was not cut short.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(direct.wait_for(0s), std::future_status::timeout);
  commit_gate_.open();
  closing.join();
  Json applied = envelope_of(await_reply(direct));
  EXPECT_EQ(applied["success"], true) << applied.dump().substr(0, 300);
}

TEST_F(JobsTest, QuickCommandsFromSeveralThreadsWhileAJobRuns) {
  start_gate_.arm();
  auto reply = driver().send("fmod_analyze_project", analyze("target"));
  start_gate_.wait_for_arrivals(1);
  std::vector<std::thread> callers;
  std::atomic<int> busy_answers{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        // For a given i the four threads cover the four cases once each, so 25 rounds run each
        // case 25 times.
        switch ((t + i) % 4) {
          case 0:
            busy_answers += driver().call("fmod_busy") == CommandReply::json("true");
            break;
          case 1:
            EXPECT_EQ(driver().call("fmod_cancel"), CommandReply::json("true"));
            break;
          case 2:
            EXPECT_FALSE(fmod::studio_check_running());
            break;
          default:
            EXPECT_EQ(driver().call("fmod_studio_info"),
                      CommandReply::json(R"({"found":false,"version":"","wanted":""})"));
        }
      }
    });
  }
  for (std::thread& caller : callers)
    caller.join();
  // Each of the 25 busy questions must have been answered true, since the job stays parked until
  // the gate opens below.
  EXPECT_EQ(busy_answers, 25);
  start_gate_.open();
  EXPECT_EQ(await_reply(reply), CommandReply::json(CANCELLED));
}

}  // namespace
}  // namespace tolvaric::testing
