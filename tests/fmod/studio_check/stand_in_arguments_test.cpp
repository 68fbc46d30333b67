// The stand-in FMOD Studio tool refuses to run on arguments the real tool would not accept.

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/test_support.h"
#include "fmod/studio_check/check_project.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

struct ToolResult {
  int status = -1;
  std::string output;  // standard output and standard error together
};

ToolResult run_tool(const std::string& arguments) {
  std::string command =
      "'" + tolvaric::testing::studio_stand_in_tool().string() + "' " + arguments + " 2>&1";
  ToolResult result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST(StandInArguments, WrongArgumentsFailLikeATool) {
  tolvaric::testing::TempDir dir;
  tolvaric::testing::CheckProject project(dir / "p", "2.02.21");
  fs::path script = dir / "ok.js";
  tolvaric::testing::write_file(script, "console.log('ran');\n");
  const std::string project_file = "'" + (project.dir() / "Check.fspro").string() + "'";
  const std::string script_arg = "'" + script.string() + "'";

  struct Case {
    std::string arguments;
    int status;
    std::string output_start;
  };
  const Case cases[] = {
      {"", 2, "usage: fmodstudiocl.exe -script"},
      {project_file + " -script " + script_arg, 2, "usage:"},
      {"-script " + script_arg + " " + project_file + " extra", 2, "usage:"},
      {"-script '" + (dir / "missing.js").string() + "' " + project_file, 1,
       "Error: could not read script"},
      {"-script " + script_arg + " '" + (dir / "none.fspro").string() + "'", 1, "Loading project"},
      {"-script " + script_arg + " " + project_file, 0, "Loading project"},
  };
  for (const Case& c : cases) {
    ToolResult result = run_tool(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
    EXPECT_TRUE(result.output.starts_with(c.output_start)) << c.arguments << "\n" << result.output;
    bool opened = c.status == 0;
    EXPECT_EQ(result.output.find("ran\n") != std::string::npos, opened) << c.arguments;
    if (c.status == 1 && c.output_start == "Loading project") {
      EXPECT_NE(result.output.find("Error: failed to open project"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
