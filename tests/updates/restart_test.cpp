// The whole install in a real process: an installed tree in a temporary prefix whose program asks
// a loopback feed, downloads, verifies, swaps the tree and restarts into the new program.

#include "support/json.h"
#include "updates/support/installed_tree.h"
#include "updates/support/loopback_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

extern char** environ;

namespace tolvaric::updates {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::LoopbackResponse;
using testing::LoopbackServer;
using testing::TempDir;

struct Finished {
  int exit_status = -1;  // -1: killed by a signal or by the time limit
  std::string output;
};

// Runs a program with extra environment variables, its output joined into one text; a program
// still running after a minute is killed.
Finished run_program(const fs::path& program, const std::vector<std::string>& extra_environment,
                     const fs::path& output_file) {
  std::vector<std::string> environment(extra_environment);
  for (char** entry = environ; *entry != nullptr; ++entry)
    environment.emplace_back(*entry);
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
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  const int error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return {};
  Finished finished;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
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
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

TEST(UpdateSettings, AReleasedProgramIgnoresTheTestVariables) {
  TempDir temp;
  const auto finished = run_program(TOLVARIC_UPDATE_SETTINGS_PROBE,
                                    {"TOLVARIC_UPDATE_ENDPOINT=http://127.0.0.1:9/redirected.json",
                                     "TOLVARIC_UPDATE_PUBKEY=planted-key"},
                                    temp / "output.txt");
  ASSERT_EQ(finished.exit_status, 0) << finished.output;
  EXPECT_EQ(finished.output.find("redirected"), std::string::npos) << finished.output;
  EXPECT_EQ(finished.output.find("planted-key"), std::string::npos) << finished.output;
  EXPECT_NE(finished.output.find("https only"), std::string::npos) << finished.output;
}

#ifdef TOLVARIC_UPDATE_PROBE

class RestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_ = temp_ / "prefix/lib/tolvaric-engine";
    testing::make_installed_tree(tree_, "", "old data");
    fs::copy_file(TOLVARIC_UPDATE_PROBE, tree_ / "bin/tolvaric",
                  fs::copy_options::overwrite_existing);
    fs::permissions(tree_ / "bin/tolvaric", static_cast<fs::perms>(0755));
  }

  Finished run_old_program(const std::string& package) {
    const std::string feed_path = "/tolvaric/stable/linux-x86_64/latest.json";
    const std::string package_path = "/packages/tolvaric-engine-1.3.0.tar.gz";
    Json feed = Json::object();
    feed["version"] = "1.3.0";
    feed["notes"] = "New";
    feed["url"] = server_.base_url() + package_path;
    feed["signature"] = testing::to_base64(key_.sign(package));
    LoopbackResponse feed_response;
    feed_response.body = to_compact_json(feed);
    server_.serve(feed_path, feed_response);
    LoopbackResponse package_response;
    package_response.body = package;
    server_.serve(package_path, package_response);
    return run_program(tree_ / "bin/tolvaric",
                       {"TOLVARIC_UPDATE_ENDPOINT=" + server_.base_url() + feed_path,
                        "TOLVARIC_UPDATE_PUBKEY=" + key_.public_key(),
                        "TOLVARIC_TEST_STARTED=" + (temp_ / "started.txt").string()},
                       temp_ / "output.txt");
  }

  TempDir temp_;
  fs::path tree_;
  LoopbackServer server_;
  testing::ThrowAwayKey key_;
};

TEST_F(RestartTest, TheNewVersionReplacesTheOldAndStartsWhileTheOldExitsWithZero) {
  const std::string new_program =
      "#!/bin/sh\necho \"started $0 $TOLVARIC_TEST_STARTED\" > \"$TOLVARIC_TEST_STARTED.tmp\"\n"
      "mv \"$TOLVARIC_TEST_STARTED.tmp\" \"$TOLVARIC_TEST_STARTED\"\n";
  const auto finished =
      run_old_program(testing::make_tar_gz(testing::installed_tree_entries(new_program, "new")));
  EXPECT_EQ(finished.exit_status, 0) << finished.output;

  ASSERT_TRUE(wait_for_file(temp_ / "started.txt")) << finished.output;
  EXPECT_EQ(testing::read_file(temp_ / "started.txt"), "started " +
                                                           (tree_ / "bin/tolvaric").string() + " " +
                                                           (temp_ / "started.txt").string() + "\n");
  TempDir expected;
  testing::make_installed_tree(expected.path(), new_program, "new");
  EXPECT_EQ(testing::snapshot_tree(tree_), testing::snapshot_tree(expected.path()));
  EXPECT_EQ(testing::folder_names(temp_ / "prefix/lib"),
            std::vector<std::string>{"tolvaric-engine"});
}

TEST_F(RestartTest, APackageEscapingItsFolderIsRefusedAndTheOldTreeStaysByteIdentical) {
  const auto before = testing::snapshot_tree(tree_);
  for (const auto& escape : std::vector<testing::TarEntry>{{"../outside.txt", '0', "x"},
                                                           {"share/out", '2', "", "../../.."}}) {
    auto entries =
        testing::installed_tree_entries("#!/bin/sh\ntouch \"$TOLVARIC_TEST_STARTED\"\n", "new");
    entries.push_back(escape);
    const auto finished = run_old_program(testing::make_tar_gz(entries));
    EXPECT_EQ(finished.exit_status, 4) << finished.output;
    EXPECT_NE(finished.output.find("[tolvaric] update install failed: The update package has"),
              std::string::npos)
        << finished.output;
    EXPECT_NE(finished.output.find("probe: install answered false"), std::string::npos);
    EXPECT_EQ(testing::snapshot_tree(tree_), before) << escape.name;
    EXPECT_EQ(testing::folder_names(temp_ / "prefix/lib"),
              std::vector<std::string>{"tolvaric-engine"});
    EXPECT_FALSE(fs::exists(temp_ / "prefix/lib/outside.txt"));
    EXPECT_FALSE(fs::exists(temp_ / "started.txt"));
  }
}

#else

TEST(RestartTest, NeedsTheTestOverrides) {
  GTEST_SKIP() << "configure with -DTOLVARIC_UPDATE_TEST_OVERRIDES=ON to run the install in a "
                  "real process";
}

#endif

}  // namespace
}  // namespace tolvaric::updates
