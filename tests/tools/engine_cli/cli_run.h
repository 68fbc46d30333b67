#pragma once
// Runs the command line inside the test process and keeps its status and what it printed.

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "engine_cli/engine_cli.h"

namespace tolvaric::engine_cli {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

// `cancelled`: the run starts with its cancel flag already raised.
inline CliRun run_cli(const std::vector<std::string>& args, bool cancelled = false) {
  std::ostringstream out;
  std::ostringstream err;
  std::atomic<bool> cancel{cancelled};
  const int status = run_engine_cli(args, out, err, cancel);
  return {status, out.str(), err.str()};
}

// The folder of one of the real projects the tests may use.
inline std::string real_project(const char* name) {
  return (testing::real_fixtures_root() / name).string();
}

}  // namespace tolvaric::engine_cli
