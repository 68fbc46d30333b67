// The whole install in a real process: an installed tree in a temporary prefix whose program asks
// a loopback feed, downloads, verifies, swaps the tree and restarts into the new program.

#include "support/json.h"
#include "updates/support/installed_tree.h"
#include "updates/support/loopback_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <chrono>
#include <functional>
#include <thread>

// POSIX leaves the declaration of this variable to the program that uses it.
extern char** environ;

namespace tolvaric::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::TempDir;

// The defaults also stand for a program that could not be started at all.
struct Finished {
  int exit_status = -1;  // -1: killed by a signal or by the time limit
  std::string output;
};

// Runs a program with extra environment variables, its output joined into one text; a program
// still running after a minute is killed.
Finished run_program(const fs::path& program, const std::vector<std::string>& extra_environment,
                     const fs::path& output_file) {
  // The extra variables go first: getenv takes the first match in the usual C libraries, so a
  // variable of the same name inherited from the caller does not hide the test's value.
  std::vector<std::string> environment(extra_environment);
  for (char** entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
  // The pointers lead into the strings themselves, so they are taken only once the vector is
  // complete; growing it later could move the strings and leave the pointers dangling.
  std::vector<char*> envp;
  for (auto& entry : environment)
    envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // File actions run in the order they were added, so descriptor 1 is already the output file when
  // it is copied to 2. Both then share one file offset, and neither stream overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number itself. There is no child to wait for then, and the
  // default result reports -1.
  if (error != 0) return {};
  Finished finished;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  // With WNOHANG, waitpid answers 0 while the child still runs, its process id once it has ended,
  // and -1 on an error, which ends the loop too.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // The killed child must still be reaped, or it would stay as a zombie. Its status then tells
      // of a signal, not an exit, so exit_status keeps its -1.
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (WIFEXITED(status)) finished.exit_status = WEXITSTATUS(status);
  finished.output = testing::read_file(output_file);
  return finished;
}

// Used only by the tests that need the installing probe.
[[maybe_unused]] bool wait_for_file(const fs::path& path) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    // A file exists before its content is written, so an empty one does not count yet.
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Runs a probe with the override variables set and expects its printed settings to show none of
// them. The planted limits differ from the expected ones, so a variable that got through would
// change the printed line.
TEST(UpdateSettings, AReleasedProgramIgnoresTheTestVariables) {
  TempDir temp;
  const auto finished = run_program(
      TOLVARIC_UPDATE_SETTINGS_PROBE,
      {"TOLVARIC_UPDATE_ENDPOINT=http://127.0.0.1:9/redirected.json",
       "TOLVARIC_UPDATE_PUBKEY=planted-key", "TOLVARIC_UPDATE_FEED_MAX_BYTES=99999999999",
       "TOLVARIC_UPDATE_FEED_DEADLINE_SECONDS=99999",
       "TOLVARIC_UPDATE_PACKAGE_MAX_BYTES=99999999999", "TOLVARIC_UPDATE_LOW_SPEED_BYTES=0",
       "TOLVARIC_UPDATE_LOW_SPEED_SECONDS=0"},
      temp / "output.txt");
  ASSERT_EQ(finished.exit_status, 0) << finished.output;
  // 1048576 bytes are 1 MiB and 536870912 bytes are 512 MiB.
  EXPECT_NE(finished.output.find("feed 1048576 bytes in 60 s, package 536870912 bytes, floor 1024 "
                                 "bytes a second over 60 s\n"),
            std::string::npos)
      << finished.output;
  EXPECT_EQ(finished.output.find("redirected"), std::string::npos) << finished.output;
  EXPECT_EQ(finished.output.find("planted-key"), std::string::npos) << finished.output;
  EXPECT_NE(finished.output.find("https only"), std::string::npos) << finished.output;
}

#ifdef TOLVARIC_UPDATE_PROBE

// What a test changes in the feed's and the package's responses and in the program's environment.
struct RestartServing {
  std::string comment = testing::release_comment("1.3.0");
  std::vector<std::string> environment = {};
  std::function<void(LoopbackResponse& feed, LoopbackResponse& package)> adjust = {};
};

// Builds the settings for a test that keeps the default signed comment, so the refusal it expects
// must come from the transfer alone.
RestartServing serving_of(std::vector<std::string> environment,
                          std::function<void(LoopbackResponse&, LoopbackResponse&)> adjust = {}) {
  RestartServing serving;
  serving.environment = std::move(environment);
  serving.adjust = std::move(adjust);
  return serving;
}

// Sets up an installed tree whose program is the update probe, with a loopback server and a
// throw-away key to serve it. The probe learns the feed address and the public key only through
// its environment, which run_old_program fills in.
class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = temp_ / "prefix/lib/tolvaric-engine";
    testing::make_installed_tree(tree_, "", "old data");
    // The tree is made with an empty program first, and the probe is then copied over it. It must
    // be a copy inside the tree, since the update replaces the tree the program runs from.
    fs::copy_file(TOLVARIC_UPDATE_PROBE, tree_ / "bin/tolvaric",
                  fs::copy_options::overwrite_existing);
    fs::permissions(tree_ / "bin/tolvaric", static_cast<fs::perms>(0755));
  }

  // Signs the package, serves it with its feed and runs the old program to its end. It returns
  // when the old process has ended; a program that this one started may still be running.
  Finished run_old_program(const std::string& package,
                           const RestartServing& serving = RestartServing()) {
    const std::string feed_path = "/tolvaric/stable/linux-x86_64/latest.json";
    const std::string package_path = "/packages/tolvaric-engine-1.3.0.tar.gz";
    Json feed = Json::object();
    feed["version"] = "1.3.0";
    feed["notes"] = "New";
    feed["url"] = server_.base_url() + package_path;
    feed["signature"] = testing::to_base64(key_.sign(package, serving.comment));
    LoopbackResponse feed_response;
    feed_response.body = to_compact_json(feed);
    LoopbackResponse package_response;
    package_response.body = package;
    // The adjustment comes after the signing and before the serving: it can change size, length
    // header or pace, and the signature still belongs to the package as built.
    if (serving.adjust) serving.adjust(feed_response, package_response);
    server_.serve(feed_path, feed_response);
    server_.serve(package_path, package_response);
    std::vector<std::string> environment = {
        "TOLVARIC_UPDATE_ENDPOINT=" + server_.base_url() + feed_path,
        "TOLVARIC_UPDATE_PUBKEY=" + key_.public_key(),
        "TOLVARIC_TEST_STARTED=" + (temp_ / "started.txt").string()};
    environment.insert(environment.end(), serving.environment.begin(), serving.environment.end());
    return run_program(tree_ / "bin/tolvaric", environment, temp_ / "output.txt");
  }

  TempDir temp_;
  fs::path tree_;
  LoopbackServer server_;
  testing::ThrowAwayKey key_;
};

TEST_F(RestartTest, TheNewVersionReplacesTheOldAndStartsWhileTheOldExitsWithZero) {
  // The script writes to a second file and renames it, so a waiting test sees the whole line or no
  // file at all. $0 shows that it was started by its path in the tree, and the variable that the
  // environment was passed on.
  const std::string new_program =
      "#!/bin/sh\necho \"started $0 $TOLVARIC_TEST_STARTED\" > \"$TOLVARIC_TEST_STARTED.tmp\"\n"
      "mv \"$TOLVARIC_TEST_STARTED.tmp\" \"$TOLVARIC_TEST_STARTED\"\n";
  const auto finished =
      run_old_program(testing::make_tar_gz(testing::installed_tree_entries(new_program, "new")));
  EXPECT_EQ(finished.exit_status, 0) << finished.output;

  // Only the old process has been waited for, so the start of the new one is awaited through the
  // file it writes.
  ASSERT_TRUE(wait_for_file(temp_ / "started.txt")) << finished.output;
  EXPECT_EQ(testing::read_file(temp_ / "started.txt"), "started " +
                                                           (tree_ / "bin/tolvaric").string() + " " +
                                                           (temp_ / "started.txt").string() + "\n");
  // The expected tree is built directly from the same contents, and the updated one must match it.
  TempDir expected;
  testing::make_installed_tree(expected.path(), new_program, "new");
  EXPECT_EQ(testing::snapshot_tree(tree_), testing::snapshot_tree(expected.path()));
  // No staging or backup folder may be left beside the tree.
  EXPECT_EQ(testing::folder_names(temp_ / "prefix/lib"),
            std::vector<std::string>{"tolvaric-engine"});
}

TEST_F(RestartTest, APackageEscapingItsFolderIsRefusedAndTheOldTreeStaysByteIdentical) {
  const auto before = testing::snapshot_tree(tree_);
  // Type 0 is a regular file and type 2 a symbolic link. The first entry climbs out by its own
  // name. The second is a link in share whose target, three levels up, is the tree, then lib, then
  // the prefix.
  for (const auto& escape : std::vector<testing::TarEntry>{{"../outside.txt", '0', "x"},
                                                           {"share/out", '2', "", "../../.."}}) {
    auto entries =
        testing::installed_tree_entries("#!/bin/sh\ntouch \"$TOLVARIC_TEST_STARTED\"\n", "new");
    // The escape comes after a full set of sound entries, so it alone can be the reason for the
    // refusal.
    entries.push_back(escape);
    const auto finished = run_old_program(testing::make_tar_gz(entries));
    // The probe ends with 4 when the install fails; in the tests below it ends with 3 when the
    // check or the download does.
    EXPECT_EQ(finished.exit_status, 4) << finished.output;
    EXPECT_NE(finished.output.find("[tolvaric] update install failed: The update package has"),
              std::string::npos)
        << finished.output;
    EXPECT_NE(finished.output.find("probe: install answered false"), std::string::npos);
    EXPECT_EQ(testing::snapshot_tree(tree_), before) << escape.name;
    EXPECT_EQ(testing::folder_names(temp_ / "prefix/lib"),
              std::vector<std::string>{"tolvaric-engine"});
    // This is where ../outside.txt would land if it were unpacked relative to the tree.
    EXPECT_FALSE(fs::exists(temp_ / "prefix/lib/outside.txt"));
    EXPECT_FALSE(fs::exists(temp_ / "started.txt"));
  }
}

TEST_F(RestartTest, AnOlderSignedReleaseOfferedAsNewerIsRefusedAndTheTreeStaysByteIdentical) {
  const auto before = testing::snapshot_tree(tree_);
  // A true release, properly signed, whose signature vouches for 1.1.0; the unsigned feed calls
  // it 1.3.0.
  const std::string older_release = testing::make_tar_gz(testing::installed_tree_entries(
      "#!/bin/sh\ntouch \"$TOLVARIC_TEST_STARTED\"\n", "release 1.1.0"));
  RestartServing older;
  older.comment = testing::release_comment("1.1.0");
  // The signature holds for exactly these bytes and is made with the expected key, so the refusal
  // can come only from comparing the version it names with the one in the feed.
  const auto finished = run_old_program(older_release, older);
  EXPECT_EQ(finished.exit_status, 3) << finished.output;
  EXPECT_NE(finished.output.find("[tolvaric] update download failed: The update signature is for "
                                 "version 1.1.0, not the offered 1.3.0\n"),
            std::string::npos)
      << finished.output;
  EXPECT_EQ(testing::snapshot_tree(tree_), before);
  EXPECT_EQ(testing::folder_names(temp_ / "prefix/lib"),
            std::vector<std::string>{"tolvaric-engine"});
  // A program started by mistake would run on its own after the old one ended, so it gets a moment
  // to leave its mark before the test concludes that there is none.
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(temp_ / "started.txt"));
}

TEST_F(RestartTest, AnOversizedOrTricklingAnswerIsGivenUpOnAndTheTreeStaysByteIdentical) {
  const auto before = testing::snapshot_tree(tree_);
  const std::string program = "#!/bin/sh\ntouch \"$TOLVARIC_TEST_STARTED\"\n";
  const std::string small = testing::make_tar_gz(testing::installed_tree_entries(program, "new"));
  // Random bytes do not shrink: a properly signed package of about 3 MiB.
  std::string noise(3 << 20, '\0');
  // The fixed start value gives the same package in each run. The unsigned arithmetic wraps at 32
  // bits, as this kind of generator needs.
  std::uint32_t state = 7;
  for (char& c : noise) {
    state = state * 1664525u + 1013904223u;
    // The top eight bits are used because the low bits of such a generator repeat after a short
    // period.
    c = static_cast<char>(state >> 24);
  }
  const std::string big = testing::make_tar_gz(testing::installed_tree_entries(program, noise));
  // Sends a response in small pieces with a pause before each. The pause is captured by value,
  // since the inner function is called long after this one has returned.
  const auto trickle = [](LoopbackResponse& response, std::size_t piece, int pause_ms) {
    response.piece_size = piece;
    response.before_piece = [pause_ms] {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    };
  };
  struct Case {
    const char* name;
    // A pointer spares a copy of the 3 MiB package for each case; the strings above outlive the
    // table.
    const std::string* package;
    RestartServing serving;
    std::string line;
  };
  // Without an announced length, the cap can only be noticed by counting what arrives, so both
  // ways are tried. The slow package brings 8 bytes every 200 ms, about 40 a second and far below
  // the floor of 1024. The slow feed brings about 80 a second, and its signature alone needs more
  // than the 2 seconds allowed.
  const std::vector<Case> cases = {
      {"a package past the cap, its length not announced", &big,
       serving_of(
           {"TOLVARIC_UPDATE_PACKAGE_MAX_BYTES=1048576"},
           [](LoopbackResponse&, LoopbackResponse& package) { package.send_length = false; }),
       "[tolvaric] update download failed: The update package is larger than 1 MiB\n"},
      {"a package past the cap, its length announced", &big,
       serving_of({"TOLVARIC_UPDATE_PACKAGE_MAX_BYTES=1048576"}),
       "[tolvaric] update download failed: The update package is larger than 1 MiB\n"},
      {"a feed past its cap of 1 MiB", &small,
       serving_of({},
                  [](LoopbackResponse& feed, LoopbackResponse&) {
                    // The spaces go in before the closing brace, so the feed remains valid JSON
                    // and is refused for its size, not its syntax.
                    feed.body.insert(feed.body.size() - 1, std::string((1 << 20) + 1, ' '));
                    feed.send_length = false;
                  }),
       "[tolvaric] update check failed: The update feed is larger than 1 MiB\n"},
      {"a package that trickles", &small,
       serving_of({"TOLVARIC_UPDATE_LOW_SPEED_BYTES=1024", "TOLVARIC_UPDATE_LOW_SPEED_SECONDS=2"},
                  [&](LoopbackResponse&, LoopbackResponse& package) { trickle(package, 8, 200); }),
       "[tolvaric] update download failed: Download request stalled: less than 1024 bytes a "
       "second arrived over 2 s\n"},
      {"a feed that trickles", &small,
       serving_of({"TOLVARIC_UPDATE_FEED_DEADLINE_SECONDS=2"},
                  [&](LoopbackResponse& feed, LoopbackResponse&) { trickle(feed, 8, 100); }),
       "[tolvaric] update check failed: Update feed request took longer than 2 s\n"},
  };
  for (const Case& c : cases) {
    // The cases run one after another on the same tree, so each must leave it as it was for the
    // next. The responses are served anew in each run, and no adjustment carries over.
    const auto finished = run_old_program(*c.package, c.serving);
    EXPECT_EQ(finished.exit_status, 3) << c.name << "\n" << finished.output;
    EXPECT_NE(finished.output.find(c.line), std::string::npos) << c.name << "\n" << finished.output;
    EXPECT_EQ(testing::snapshot_tree(tree_), before) << c.name;
    EXPECT_EQ(testing::folder_names(temp_ / "prefix/lib"),
              std::vector<std::string>{"tolvaric-engine"})
        << c.name;
    EXPECT_FALSE(fs::exists(temp_ / "started.txt")) << c.name;
  }
}

#else

// Stands in when the probe is not built: the skipped test shows in the report that the install was
// not run. It is a plain TEST because the fixture is not compiled in this branch.
TEST(RestartTest, NeedsTheTestOverrides) {
  GTEST_SKIP() << "configure with -DTOLVARIC_UPDATE_TEST_OVERRIDES=ON to run the install in a "
                  "real process";
}

#endif

}  // namespace
}  // namespace tolvaric::updates
