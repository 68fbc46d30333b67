// tolvaric-engine: runs the engine from a shell (see engine_cli.h).

#include "engine_cli/engine_cli.h"
#include "engine_cli/session.h"
#include "lib/process_setup.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::atomic<bool> cancel_requested{false};

extern "C" void request_cancel(int) {
  cancel_requested.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  tolvaric::configure_process();
  const bool session = argc == 2 && std::string_view(argv[1]) == "session";
  // The first interrupt cancels the analysis the way the application's cancel button does, so the
  // run ends with the engine's own cancellation error; a second one ends the process at once.
  struct sigaction action {};
  action.sa_handler = request_cancel;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (session) return tolvaric::engine_cli::run_session(std::cin, std::cout);
  return tolvaric::engine_cli::run_engine_cli(args, std::cout, std::cerr, cancel_requested);
}
