/*
 * Drives Updates from the feed request to the installed tree, with a real HTTP server, real
 * signatures and real files, but a clock that moves when a test advances it. A test publishes a
 * feed and a package, runs a check, then reads the status events, the log and the recorded
 * requests. Tests that look at a moment in the middle run the check on a second thread and stop
 * the server inside a response with a Gate. The routes, log and event list last for a whole test,
 * so counts add up unless they are cleared.
 */
#include "updates/update_state.h"

#include "lib/commands/update_commands.h"
#include "updates/support/fake_host.h"
#include "updates/support/installed_tree.h"
#include "updates/support/loopback_server.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <random>

namespace tolvaric::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeHost;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::TempDir;
using testing::ThrowAwayKey;

constexpr const char* kFeedPath = "/tolvaric/stable/linux-x86_64/latest.json";
constexpr const char* kPackagePath = "/packages/tolvaric-engine-1.3.0-linux-x86_64.tar.gz";

std::string feed_json(const std::string& version, const std::string& url,
                      const std::string& signature, const std::string& notes) {
  Json feed = Json::object();
  feed["version"] = version;
  feed["notes"] = notes;
  feed["pub_date"] = "2026-12-01T10:00:00Z";
  feed["url"] = url;
  feed["signature"] = signature;
  return to_compact_json(feed);
}

LoopbackResponse response_of(std::string body) {
  LoopbackResponse response;
  response.body = std::move(body);
  return response;
}

// Bytes that gzip cannot shrink, so the package is big enough to arrive in many chunks.
std::string noise(std::size_t size) {
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 random(19);
  std::string out(size, '\0');
  for (char& c : out)
    c = static_cast<char>(random());
  return out;
}

// Holds a response before its second piece until the test lets it go, or for 30 s at most so a
// failed test cannot hang the server. Shared with the server's route, which outlives the test's
// own variables.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool first = true;
  bool reached = false;
  bool released = false;
  void hold_first() {
    std::unique_lock lock(mutex);
    // The server calls this before each piece after the first, but exchange lets just the first
    // call through to the wait; the later pieces pass straight on.
    if (!std::exchange(first, false)) return;
    reached = true;
    changed.notify_all();
    // Waiting gives up the mutex, which lets wait_reached() and release() in. The predicate also
    // covers a release that came before the wait began.
    changed.wait_for(lock, 30s, [&] { return released; });
  }
  // False means that no second piece came up within 30 s, so callers assert on the result before
  // they look at the held state.
  bool wait_reached() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return reached; });
  }
  void release() {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  }
};

// Gives each test a fresh installed tree, server, host and log. The two key pairs are shared by
// the whole suite, since making one runs an external program and no test changes them.
class UpdatesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new ThrowAwayKey();
    other_key_ = new ThrowAwayKey();
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_key_;
  }

  void SetUp() override { testing::make_installed_tree(temp_ / "app", "old program", "old data"); }

  UpdaterFactory factory() {
    // The updater is built when the factory is called, not when it is handed over, so the server
    // address and key are read at that point.
    return [this]() {
      return Updater::build(
          UpdaterConfig{UpdaterSettings{server_.base_url() + kFeedPath, key_->public_key(), true},
                        "1.2.1", temp_ / "app/bin/tolvaric",
                        [this](const fs::path& program) -> std::expected<void, std::string> {
                          // Restarting is replaced by recording the program path, so a test can
                          // check that a restart was asked for without starting anything. The lock
                          // is needed because an install can run on a task of the command layer.
                          std::lock_guard lock(mutex_);
                          restarted_.push_back(program);
                          return {};
                        }});
    };
  }

  std::unique_ptr<Updates> make_updates(UpdaterFactory custom = {}) {
    return std::make_unique<Updates>(host_, custom ? custom : factory(),
                                     [this](std::string_view line) {
                                       std::lock_guard lock(mutex_);
                                       log_ += line;
                                     });
  }

  // Offers a version whose package is `package`, signed with `signature`.
  void publish(const std::string& version, const std::string& package, const std::string& signature,
               const std::string& notes = "  Faster plans.\n") {
    // Serving a path again replaces its response. A test that wants a slow or held package
    // therefore calls publish first and then serves the package path itself.
    server_.serve(kFeedPath, response_of(feed_json(version, server_.base_url() + kPackagePath,
                                                   signature, notes)));
    server_.serve(kPackagePath, response_of(package));
  }

  std::string good_package(const std::string& program = "new program") {
    // The 200000 random bytes keep the compressed package above three pieces of 65536, so a
    // response held before its second piece is truly unfinished.
    return testing::make_tar_gz(testing::installed_tree_entries(program, noise(200000)));
  }

  std::vector<Json> statuses() {
    std::vector<Json> out;
    for (const auto& event : host_.events()) {
      EXPECT_EQ(event.event, "updates:status");
      out.push_back(Json::parse(event.payload));
    }
    return out;
  }

  std::string log() {
    std::lock_guard lock(mutex_);
    return log_;
  }

  // Counts over the whole test, because the server does not forget requests. A test in several
  // parts must add the requests of the earlier parts.
  std::size_t requests_to(const std::string& path) {
    std::size_t count = 0;
    for (const auto& request : server_.requests())
      count += request.path == path ? 1 : 0;
    return count;
  }

  static ThrowAwayKey* key_;
  static ThrowAwayKey* other_key_;
  TempDir temp_;
  // The host outlives the server, whose thread may still be sending (and moving the clock).
  FakeHost host_;
  LoopbackServer server_;
  // Taken where the callbacks add to log_ and restarted_ and where log() copies the text. Tests
  // use the fields directly once the check or install they started has ended.
  std::mutex mutex_;
  std::string log_;
  std::vector<fs::path> restarted_;
};
ThrowAwayKey* UpdatesTest::key_ = nullptr;
ThrowAwayKey* UpdatesTest::other_key_ = nullptr;

TEST_F(UpdatesTest, StartsIdleAndSupportedWithNothingElseInItsJson) {
  auto updates = make_updates();
  EXPECT_EQ(to_compact_json(update_status_json(updates->update_status_snapshot())),
            R"({"state":"idle","supported":true})");
  EXPECT_FALSE(updates->last_check());
  EXPECT_TRUE(host_.events().empty());
}

TEST_F(UpdatesTest, ANewerVersionDownloadsWithSpacedProgressAndBecomesReady) {
  const std::string package = good_package();
  publish("1.3.0", package, key_->sign(package));
  LoopbackResponse slow = response_of(package);
  slow.piece_size = 8192;
  // About 200 kB in pieces of 8192 bytes makes some 25 pieces, so the clock moves about 2.4 s
  // during the download. At 100 ms a piece, the 250 ms spacing can be met at the third piece after
  // a report, not at each one.
  slow.before_piece = [this] { host_.advance(100ms); };
  server_.serve(kPackagePath, slow);

  auto updates = make_updates();
  updates->check_and_download_update();

  const auto events = host_.events();
  const auto status = statuses();
  ASSERT_GE(status.size(), 3u);
  EXPECT_EQ(to_compact_json(status.front()),
            R"({"availableVersion":"1.3.0","progressPercent":0.0,"releaseNotes":"Faster plans.",)"
            R"("state":"downloading","supported":true})");
  EXPECT_EQ(to_compact_json(status.back()),
            R"({"availableVersion":"1.3.0","progressPercent":100.0,"releaseNotes":"Faster plans.",)"
            R"("state":"ready","supported":true})");
  // Between the two: progress only, rising, never above 100, at least 250 ms apart on the clock.
  ASSERT_GE(status.size(), 3u) << "a download of many chunks over seconds reports progress";
  auto previous_at = events.front().at;
  double previous_percent = 0;
  // The first event opens the download and the last one reports ready. The loop leaves out both,
  // since ready may follow the last progress report at once.
  for (std::size_t i = 1; i + 1 < status.size(); ++i) {
    EXPECT_EQ(status[i]["state"], "downloading");
    const double percent = status[i]["progressPercent"].get<double>();
    EXPECT_GT(percent, previous_percent);
    EXPECT_LE(percent, 100.0);
    EXPECT_GE(events[i].at - previous_at, 250ms) << "event " << i;
    previous_at = events[i].at;
    previous_percent = percent;
  }
  EXPECT_EQ(updates->pending_version(), "1.3.0");
  EXPECT_EQ(log(), "");
  // The clock moved during the download, yet the time is still the epoch: a check is dated by its
  // start, not its end.
  EXPECT_EQ(updates->last_check(), FakeHost::epoch());
  // One request for the feed and one for the package, in that order, so index 1 is the package
  // download.
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].headers.at("user-agent"), "Tolvaric-Engine/1.2.1");
}

TEST_F(UpdatesTest, AMissingOrZeroLengthSendsNoProgressBeforeReady) {
  const std::string package = good_package();
  for (const bool zero_length : {false, true}) {
    host_.clear_events();
    publish("1.3.0", package, key_->sign(package));
    LoopbackResponse unknown = response_of(package);
    unknown.piece_size = 8192;
    // Each piece moves the clock 300 ms, more than the 250 ms between reports. Missing progress is
    // then due to the unknown size and not to the spacing.
    unknown.before_piece = [this] { host_.advance(300ms); };
    if (zero_length)
      unknown.length_header = "0";  // curl then reads to the end of the connection
    else
      unknown.send_length = false;
    server_.serve(kPackagePath, unknown);
    auto updates = make_updates();
    updates->check_and_download_update();
    const auto status = statuses();
    // Exactly two events: the download opens at 0 percent and the outcome follows, with nothing in
    // between.
    ASSERT_EQ(status.size(), 2u) << "zero length: " << zero_length;
    EXPECT_EQ(status[0]["state"], "downloading");
    EXPECT_EQ(status[0]["progressPercent"], 0.0);
    if (!zero_length) {
      EXPECT_EQ(status[1]["state"], "ready");
      EXPECT_EQ(status[1]["progressPercent"], 100.0);
    } else {
      // A response announcing no body brings no package: the signature cannot hold.
      EXPECT_EQ(status[1]["state"], "error");
    }
  }
}

TEST_F(UpdatesTest, EveryBadPackageEndsInErrorWithItsLineAndNothingPending) {
  const std::string package = good_package();
  std::string tampered = package;
  // One flipped bit in the middle keeps the length the same, so the signature is what has to
  // notice the change.
  tampered[tampered.size() / 2] ^= 0x20;
  const std::string good_signature = key_->sign(package);
  std::string changed_comment = good_signature;
  // Both texts are 21 characters long, so the rest of the signature file stays as it was. The
  // signature over the package still fits, and the one that covers the comment does not.
  changed_comment.replace(changed_comment.find("tolvaric-engine 1.3.0"), 21,
                          "tolvaric-engine 9.9.9");

  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    // An empty text means that just the start of the message is compared, as for the package
    // signed by another key.
    std::string error;
    bool serve_package = true;
  };
  const std::vector<Case> cases = {
      {"signature over other bytes", package, key_->sign("other bytes"),
       "The update signature does not match the package"},
      {"signed by another key", package, other_key_->sign(package), ""},
      {"tampered package", tampered, good_signature,
       "The update signature does not match the package"},
      {"trusted comment changed", package, changed_comment,
       "The trusted comment of the update signature does not verify"},
      {"package missing", package, good_signature,
       "Download request failed with status: 404 Not Found", false},
      // A true signature of an older release, offered by the unsigned feed as the newer one.
      {"older release offered as newer", package,
       key_->sign(package, testing::release_comment("1.1.0")),
       "The update signature is for version 1.1.0, not the offered 1.3.0"},
      {"release of another platform", package,
       key_->sign(package, testing::release_comment("1.3.0", "windows-x86_64")),
       "The update signature is for platform windows-x86_64, not linux-x86_64"},
      {"comment naming no release", package, key_->sign(package, "release 1.3.0"),
       "The update signature does not name a release of this program: release 1.3.0"},
  };
  for (const Case& c : cases) {
    host_.clear_events();
    log_.clear();
    // Each case gets its own server, so no package route is left over from the case before. The
    // missing package would otherwise be found and its 404 would not occur.
    LoopbackServer server;
    server.serve(kFeedPath, response_of(feed_json("1.3.0", server.base_url() + kPackagePath,
                                                  c.signature, "")));
    if (c.serve_package) server.serve(kPackagePath, response_of(c.served));
    // The factory refers to the server of this round. updates is declared after it and so is
    // destroyed before it.
    auto updates = make_updates([&] {
      return Updater::build(
          UpdaterConfig{UpdaterSettings{server.base_url() + kFeedPath, key_->public_key(), true},
                        "1.2.1",
                        temp_ / "app/bin/tolvaric",
                        {}});
    });
    updates->check_and_download_update();

    const auto status = statuses();
    ASSERT_EQ(status.size(), 2u) << c.name;
    EXPECT_EQ(status[0]["state"], "downloading") << c.name;
    EXPECT_FALSE(status[0].contains("releaseNotes")) << "empty notes give no key";
    EXPECT_EQ(status[1]["state"], "error") << c.name;
    const std::string error = status[1]["error"];
    if (c.error.empty())
      EXPECT_TRUE(error.starts_with("The update signature was made with another key")) << error;
    else
      EXPECT_EQ(error, c.error) << c.name;
    EXPECT_EQ(status[1]["availableVersion"], "1.3.0");
    EXPECT_EQ(log(), "[tolvaric] update download failed: " + error + "\n") << c.name;
    // A package that failed a check must not be installable: no version is pending, and an install
    // request is turned down.
    EXPECT_FALSE(updates->pending_version()) << c.name;
    EXPECT_FALSE(updates->install_pending_update()) << c.name;
  }
}

TEST_F(UpdatesTest, AnOlderOrEqualVersionIsIgnored) {
  // The running version is 1.2.1. The list holds the same version, a lower patch, a lower minor
  // under major 0, and a version of two parts, which has to end as no update and not as an error.
  for (const char* version : {"1.2.1", "1.2.0", "0.9.0", "1.2"}) {
    host_.clear_events();
    publish(version, "never fetched", "never read");
    auto updates = make_updates();
    updates->check_and_download_update();
    const auto status = statuses();
    ASSERT_EQ(status.size(), 1u) << version;
    EXPECT_EQ(to_compact_json(status[0]), R"({"state":"idle","supported":true})") << version;
    EXPECT_FALSE(updates->pending_version());
  }
  // The count covers all four rounds. The package and signature are plain words, so a download
  // would also show up as an error in the log.
  EXPECT_EQ(requests_to(kPackagePath), 0u);
  EXPECT_EQ(log(), "");
}

TEST_F(UpdatesTest, ALongErrorIsWrittenWholeAndCutTo240CharactersInTheStatus) {
  // The feed's version text comes back inside the error: 300 characters in all, most of them
  // two bytes long, so a cut by bytes would differ from a cut by characters.
  const std::string prefix = "The update feed's Invalid version: \"";
  std::string version;
  // The prefix has 36 characters and the closing quote is one more, which leaves 263 two-byte
  // characters to reach 300.
  for (std::size_t i = 0; i < 300 - prefix.size() - 1; ++i)
    version += "\xC3\xA9";
  server_.serve(kFeedPath, response_of(feed_json(version, "https://x/p", "s", "")));
  auto updates = make_updates();
  updates->check_and_download_update();

  const std::string full = prefix + version + "\"";
  EXPECT_EQ(log(), "[tolvaric] update check failed: " + full + "\n");
  const auto status = statuses();
  ASSERT_EQ(status.size(), 1u);
  EXPECT_EQ(status[0]["state"], "error");
  const std::string cut = status[0]["error"];
  // After the 36 characters of the prefix there is room for 204 more. Each takes two bytes, so 408
  // bytes of the version remain, and the closing quote is cut away.
  EXPECT_EQ(cut, prefix + version.substr(0, (240 - prefix.size()) * 2));
  EXPECT_EQ(cut_update_error(full), cut);
}

TEST_F(UpdatesTest, CutKeepsCharactersWhole) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string a240(240, 'a');
  std::string euro80;
  for (int i = 0; i < 80; ++i)
    euro80 += "\xE2\x82\xAC";
  // The limit counts characters, not bytes. Three times euro80 is 240 characters in 720 bytes and
  // stays whole, while the four-byte character after it is number 241 and goes. In the last case
  // that same character is number 240, so all four of its bytes stay and the z is dropped.
  const Case cases[] = {
      {"", ""},
      {"short", "short"},
      {a240, a240},
      {a240 + "b", a240},
      {euro80 + euro80 + euro80 + "\xF0\x9F\x98\x80", euro80 + euro80 + euro80},
      {std::string(239, 'a') + "\xF0\x9F\x98\x80" + "z",
       std::string(239, 'a') + "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cut_update_error(c.text), c.expected) << c.text.size();
}

TEST_F(UpdatesTest, ANoUpdateAfterAFailedDownloadKeepsTheOfferButClearsTheError) {
  const std::string package = good_package();
  publish("1.3.0", package, other_key_->sign(package), "Notes");
  auto updates = make_updates();
  updates->check_and_download_update();
  ASSERT_EQ(updates->update_status_snapshot().state, "error");

  // The feed now offers the running version itself. That clears the error and sets the state back
  // to idle, but the version and notes of the failed offer stay, with progress at 0.
  publish("1.2.1", "", "");
  updates->check_and_download_update();
  EXPECT_EQ(to_compact_json(update_status_json(updates->update_status_snapshot())),
            R"({"availableVersion":"1.3.0","progressPercent":0.0,"releaseNotes":"Notes",)"
            R"("state":"idle","supported":true})");
}

TEST_F(UpdatesTest, AnUpdaterThatCannotBeBuiltOnlyMarksTheStatusUnsupported) {
  bool can_build = false;
  // The flag is captured by reference, so setting it later changes what the next check gets. The
  // return type is spelled out because one branch returns std::unexpected.
  auto updates = make_updates([&]() -> std::expected<Updater, std::string> {
    if (!can_build) return std::unexpected("not installed");
    return factory()();
  });
  updates->check_and_download_update();
  EXPECT_EQ(to_compact_json(update_status_json(updates->update_status_snapshot())),
            R"({"state":"idle","supported":false})");
  EXPECT_EQ(log(), "");
  // The attempt counts as a check and sets the time, although the feed was not asked.
  EXPECT_TRUE(updates->last_check());
  EXPECT_EQ(requests_to(kFeedPath), 0u);

  // The next check calls the factory again, so an updater that can be built later makes the status
  // supported once more.
  can_build = true;
  publish("1.0.0", "", "");
  updates->check_and_download_update();
  EXPECT_TRUE(updates->update_status_snapshot().supported);
}

TEST_F(UpdatesTest, ChecksAreSkippedWhileReadyDownloadingOrChecking) {
  const std::string package = good_package();
  publish("1.3.0", package, key_->sign(package));

  // Held mid-download: state "downloading".
  {
    const auto gate = std::make_shared<Gate>();
    LoopbackResponse held = response_of(package);
    held.piece_size = 65536;
    held.before_piece = [gate] { gate->hold_first(); };
    server_.serve(kPackagePath, held);
    auto updates = make_updates();
    // The thread is declared after updates, so when an assertion leaves the block early, the
    // thread is joined before updates is destroyed.
    std::jthread running([&] { updates->check_and_download_update(); });
    ASSERT_TRUE(gate->wait_reached());
    // Moving the clock gives a second check a different time to record. Without it, an unchanged
    // last_check would prove nothing.
    host_.advance(5s);
    const auto started = updates->last_check();
    ASSERT_EQ(updates->update_status_snapshot().state, "downloading");
    updates->check_and_download_update();
    EXPECT_EQ(updates->last_check(), started);
    EXPECT_EQ(requests_to(kFeedPath), 1u);
    gate->release();
    running.join();

    // Ready: nothing changes either, not even the time of the last check.
    ASSERT_EQ(updates->update_status_snapshot().state, "ready");
    const auto event_count = host_.events().size();
    // An hour is well past the 600 s after which a focus checks again, so it is the ready state
    // that blocks this check and not its age.
    host_.advance(3600s);
    updates->check_and_download_update();
    EXPECT_EQ(updates->last_check(), started);
    EXPECT_EQ(host_.events().size(), event_count);
    EXPECT_EQ(requests_to(kFeedPath), 1u);
  }

  // Held while the feed answers: the state is still "idle", but a check runs.
  {
    const auto gate = std::make_shared<Gate>();
    LoopbackResponse held = response_of(feed_json("1.0.0", "https://x/p", "s", ""));
    // Pieces of 4 bytes stop the feed after its first few characters, so the client waits for the
    // rest of an answer it cannot parse yet.
    held.piece_size = 4;
    held.before_piece = [gate] { gate->hold_first(); };
    server_.serve(kFeedPath, held);
    host_.clear_events();
    auto updates = make_updates();
    std::jthread running([&] { updates->check_and_download_update(); });
    ASSERT_TRUE(gate->wait_reached());
    const auto started = updates->last_check();
    // The 700 s show that a running check blocks another one even when its start is long past.
    host_.advance(700s);
    updates->check_and_download_update();
    EXPECT_EQ(updates->last_check(), started);
    // Shutdown gives up the held check before the feed answers.
    updates->stop();
    gate->release();
    running.join();
    EXPECT_EQ(requests_to(kFeedPath), 2u) << "one in the first part, one here";
    EXPECT_EQ(updates->update_status_snapshot().state, "idle");
    EXPECT_EQ(log(), "") << "a check given up at shutdown reports nothing";
  }
}

TEST_F(UpdatesTest, AFocusChecksAgainOnlyOnceTheLastCheckIs600SecondsOld) {
  publish("1.0.0", "", "");
  auto updates = make_updates();
  // With no earlier check there is no age to compare, so both calls leave the feed alone. The
  // single request counted below comes from the direct check.
  updates->recheck_updates_on_focus();  // no check yet: nothing to measure from
  on_main_window_focus_changed(*updates, true);
  updates->check_and_download_update();
  ASSERT_EQ(requests_to(kFeedPath), 1u);
  const auto first = *updates->last_check();

  // The age is 599 s here, one below the limit. The next second brings it to 600 s, but that call
  // reports a lost focus, which starts no check either.
  host_.advance(599s);
  on_main_window_focus_changed(*updates, true);
  host_.advance(1s);
  on_main_window_focus_changed(*updates, false);
  ASSERT_TRUE(host_.wait_for_events(1));
  EXPECT_EQ(updates->last_check(), first);

  on_main_window_focus_changed(*updates, true);
  // The focus call need not finish the check before it returns, so the test waits for the second
  // status event before it reads any result.
  ASSERT_TRUE(host_.wait_for_events(2));
  updates->stop();
  // The clock stood at exactly 600 s after the first check when the focus came, which shows that
  // the limit itself is included.
  EXPECT_EQ(updates->last_check(), first + 600s);
  EXPECT_EQ(requests_to(kFeedPath), 2u);
}

TEST_F(UpdatesTest, ThePeriodicTaskChecksAfter8SecondsThenEveryHalfHourAndStopsAtShutdown) {
  publish("1.0.0", "", "");
  auto updates = make_updates();
  updates->start_periodic_task();
  // The task must be asleep before the clock moves. If it went to sleep after the advance, its 8 s
  // would count from the later time and the check would come too late.
  ASSERT_TRUE(host_.wait_for_sleepers(1));
  host_.advance(7999ms);
  ASSERT_TRUE(host_.wait_for_sleepers(1));
  EXPECT_EQ(requests_to(kFeedPath), 0u);
  EXPECT_TRUE(host_.events().empty());

  // This millisecond completes the 8 s. Together with the 7999 ms above it fixes the moment from
  // both sides.
  host_.advance(1ms);
  ASSERT_TRUE(host_.wait_for_events(1));
  ASSERT_TRUE(host_.wait_for_sleepers(1));
  EXPECT_EQ(updates->last_check(), FakeHost::epoch() + 8s);

  // The half hour runs from the check at 8 s: 1799 s bring no request, and one second more starts
  // the check at 8 + 1800 = 1808 s.
  host_.advance(1799s);
  ASSERT_TRUE(host_.wait_for_sleepers(1));
  EXPECT_EQ(requests_to(kFeedPath), 1u);
  host_.advance(1s);
  ASSERT_TRUE(host_.wait_for_events(2));
  ASSERT_TRUE(host_.wait_for_sleepers(1));
  EXPECT_EQ(updates->last_check(), FakeHost::epoch() + 1808s);

  // Half an hour of virtual sleep left: stopping wakes and joins the task at once.
  const auto before = std::chrono::steady_clock::now();
  // The bound below is measured on the real clock. The sleep is virtual and nobody advances it, so
  // without a wake-up the join would not return.
  updates->stop();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  // Nothing checks after shutdown, whoever asks.
  host_.advance(3600s);
  // A direct check, a focus and a new start of the task are each tried after the stop. The time,
  // the request count and the event count must all stay as they were.
  updates->check_and_download_update();
  on_main_window_focus_changed(*updates, true);
  updates->start_periodic_task();
  EXPECT_EQ(updates->last_check(), FakeHost::epoch() + 1808s);
  EXPECT_EQ(requests_to(kFeedPath), 2u);
  EXPECT_EQ(host_.events().size(), 2u);
}

TEST_F(UpdatesTest, TheCommandsAnswerTheStatusAndInstallThePendingUpdate) {
  auto updates = make_updates();
  CommandLayer layer(host_);
  register_update_commands(layer, *updates);
  // Both commands can touch the disk or wait for a lock, so the test holds them to running as
  // tasks; the helper below therefore waits for the reply through a future.
  for (const auto& definition : update_command_definitions(*updates))
    EXPECT_EQ(definition.runs, CommandRuns::Task) << definition.name;
  // Through the dispatcher, as the page calls them: no arguments, one reply each.
  const auto call = [&](const std::string& name) {
    std::promise<CommandReply> answer;
    auto future = answer.get_future();
    layer.dispatch_command("main", name, "", [&](CommandReply reply) { answer.set_value(reply); });
    if (future.wait_for(30s) != std::future_status::ready) return CommandReply::refusal("no reply");
    return future.get();
  };

  EXPECT_EQ(call("get_update_status"), CommandReply::json(R"({"state":"idle","supported":true})"));
  // With nothing pending the command answers false. It is an ordinary reply and not a refusal.
  EXPECT_EQ(call("install_and_restart_update"), CommandReply::json("false"));
  EXPECT_TRUE(host_.events().empty()) << "nothing pending: no event";

  const std::string package = good_package("the new program");
  publish("1.3.0", package, key_->sign(package));
  updates->check_and_download_update();
  ASSERT_EQ(
      call("get_update_status"),
      CommandReply::json(R"({"availableVersion":"1.3.0","progressPercent":100.0,)"
                         R"("releaseNotes":"Faster plans.","state":"ready","supported":true})"));
  // A successful install adds no status event, so this count must be the same after the call
  // below.
  const auto events = host_.events().size();
  EXPECT_EQ(call("install_and_restart_update"), CommandReply::json("true"));
  EXPECT_EQ(testing::read_file(temp_ / "app/bin/tolvaric"), "the new program");
  EXPECT_EQ(restarted_, std::vector<fs::path>{temp_ / "app/bin/tolvaric"});
  EXPECT_EQ(host_.events().size(), events);
  // The first install used up the pending package, so asking again answers false and does not
  // install it twice.
  EXPECT_EQ(call("install_and_restart_update"), CommandReply::json("false"));
}

TEST_F(UpdatesTest, ThePackageStreamsIntoAFileBesideTheTreeThatGoesWithTheInstall) {
  const std::string package = good_package("the streamed program");
  publish("1.3.0", package, key_->sign(package));
  const auto gate = std::make_shared<Gate>();
  LoopbackResponse held = response_of(package);
  held.piece_size = 65536;
  // Chunked sending hides the size from the client, so the file must grow with what arrives.
  held.send_length = false;
  held.before_piece = [gate] { gate->hold_first(); };
  server_.serve(kPackagePath, held);
  auto updates = make_updates();
  std::jthread running([&] { updates->check_and_download_update(); });
  ASSERT_TRUE(gate->wait_reached());

  // Mid-download the bytes so far are in a file of their own beside the tree, not in memory.
  const auto beside = testing::folder_names(temp_.path());
  // Names come sorted and "app" is the shorter prefix, so the tree is first and the download
  // second.
  ASSERT_EQ(beside.size(), 2u);
  EXPECT_EQ(beside[0], "app");
  EXPECT_TRUE(beside[1].starts_with("app.download-")) << beside[1];
  const fs::path partial = temp_ / beside[1];
  // The gate shows that the server has sent the first piece, not that the client has written it.
  // The file is therefore polled for up to 10 s before its content is compared.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::file_size(partial) < 65536 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  // The second piece is still held, so the file holds exactly the first 65536 bytes and nothing
  // more.
  EXPECT_EQ(testing::read_file(partial), package.substr(0, 65536));
  gate->release();
  running.join();

  ASSERT_EQ(updates->update_status_snapshot().state, "ready");
  EXPECT_EQ(testing::read_file(partial), package) << "the pending update is that file";
  ASSERT_TRUE(updates->install_pending_update());
  EXPECT_EQ(testing::read_file(temp_ / "app/bin/tolvaric"), "the streamed program");
  // After the install the tree stands alone again: the download is gone and no working folder is
  // left beside it.
  EXPECT_EQ(testing::folder_names(temp_.path()), std::vector<std::string>{"app"});
}

TEST_F(UpdatesTest, AFailedInstallReportsTheErrorKeepsTheTreeAndForgetsThePackage) {
  // The package is signed with the right key, so it gets past the download. Its bad entry comes
  // last, after two that could be unpacked, so the test also shows that a half-read package leaves
  // nothing in the tree.
  const std::string hostile = testing::make_tar_gz({{".tolvaric-install", '0', "x"},
                                                    {"bin/tolvaric", '0', "evil", "", 0755},
                                                    {"../escaped", '0', "x"}});
  publish("1.3.0", hostile, key_->sign(hostile));
  auto updates = make_updates();
  updates->check_and_download_update();
  ASSERT_EQ(updates->pending_version(), "1.3.0") << "the signature holds; the content is refused";
  // The snapshot holds permissions and content as well as names, so comparing it later also finds
  // a file that was rewritten in place.
  const auto before = testing::snapshot_tree(temp_ / "app");
  const auto events = host_.events().size();

  EXPECT_FALSE(updates->install_pending_update());
  const std::string error = "The update package has an entry outside its folder: ../escaped";
  EXPECT_EQ(log(), "[tolvaric] update install failed: " + error + "\n");
  ASSERT_EQ(host_.events().size(), events + 1);
  // The error event still names the offered version and its notes, and progress stays at 100
  // because the download itself was complete.
  EXPECT_EQ(host_.events().back().payload,
            R"({"availableVersion":"1.3.0","error":")" + error +
                R"(","progressPercent":100.0,"releaseNotes":"Faster plans.","state":"error",)"
                R"("supported":true})");
  EXPECT_EQ(testing::snapshot_tree(temp_ / "app"), before);
  // The entry climbs one folder up, and from the tree that is the temporary folder itself, so this
  // is where an escaped file would appear.
  EXPECT_FALSE(fs::exists(temp_ / "escaped"));
  EXPECT_TRUE(restarted_.empty());
  // The failed package is no longer pending, so a second try returns false and sends no further
  // event.
  EXPECT_FALSE(updates->install_pending_update());
  EXPECT_EQ(host_.events().size(), events + 1);
}

}  // namespace
}  // namespace tolvaric::updates
