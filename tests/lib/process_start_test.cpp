// Starting a program without a shell and without waiting for it.

#include "lib/process_start.h"
#include "common/test_support.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvaric::testing {
namespace {

namespace fs = std::filesystem;

TEST(ProcessStart, ArgumentsReachTheProgramWhole) {
  TempDir dir;
  // A shell would split this at the blank, expand $(...) and stop at the semicolon.
  fs::path made = dir / "a b; $(echo x) 'q'.txt";
  auto started = start_detached_program("touch", {made.string()});
  ASSERT_TRUE(started) << started.error();
  for (int i = 0; i < 400 && !fs::exists(made); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(made));
  EXPECT_FALSE(fs::exists(dir / "a"));
}

TEST(ProcessStart, AProgramThatCannotStartGivesTheSystemText) {
  auto started = start_detached_program("tolvaric-no-such-program", {"/tmp"});
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error(), "No such file or directory");
}

}  // namespace
}  // namespace tolvaric::testing
