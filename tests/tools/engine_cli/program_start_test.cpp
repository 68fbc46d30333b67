// How the built command-line program starts: one process image from start to end, its settings
// made in-process.

#include "common/test_support.h"
#include "fixturegen/scenario.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;

TEST(ProgramStart, RunsACommandWithoutStartingItselfAgain) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "strace cannot trace programs here";
  }
  testing::TempDir dir;
  auto pair = fixturegen::make_scenario_pair(dir / "pair", 7);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  const fs::path trace = dir / "trace.txt";
  // The leak checker of a sanitizer build cannot run under a tracer.
  const std::string command =
      "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
      "strace -f -qq -s 256 -o '" +
      trace.string() + "' -e trace=execve '" + TOLVARIC_ENGINE_PROGRAM + "' analyze '" +
      pair->target.root.string() + "' --label target >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<std::string> started;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.find("execve(") != std::string::npos && line.ends_with(" = 0"))
      started.push_back(line);
  }
  ASSERT_FALSE(started.empty()) << "no program start in the trace";
  EXPECT_EQ(started.size(), 1u) << "started again: " << started.back();
}

}  // namespace
}  // namespace tolvaric::engine_cli
