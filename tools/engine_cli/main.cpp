// tolvaric-engine: runs the engine from a shell (see engine_cli.h).

#include "engine_cli/engine_cli.h"
#include "engine_cli/session.h"

#include <malloc.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::atomic<bool> cancel_requested{false};

extern "C" void request_cancel(int) {
  cancel_requested.store(true);
}

// An analysis builds a few hundred thousand strings and table nodes on many threads and frees them
// all near its end; a run is one process. The allocator's defaults hand every freed block of 128 KB
// or more (and the free top of every heap) back to the system, and the next block of that size is
// then fresh pages, each one a page fault, and each hand-back a flush of every processor's address
// cache: on a virtual machine that was a fifth of an analysis's processor time. A one-command
// process keeps what it has freed instead, and grows its heaps in large steps; a session lives on
// between commands and keeps the allocator's defaults.
void keep_freed_memory() {
  constexpr int LARGE = 1 << 30;
  ::mallopt(M_MMAP_THRESHOLD, LARGE);
  ::mallopt(M_TRIM_THRESHOLD, LARGE);
  ::mallopt(M_TOP_PAD, 64 << 20);
}

}  // namespace

int main(int argc, char** argv) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  // The first interrupt cancels the analysis the way the application's cancel button does, so the
  // run ends with the engine's own cancellation error; a second one ends the process at once.
  struct sigaction action {};
  action.sa_handler = request_cancel;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);

  std::ios::sync_with_stdio(false);
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "session")
    return tolvaric::engine_cli::run_session(std::cin, std::cout);
  keep_freed_memory();
  return tolvaric::engine_cli::run_engine_cli(args, std::cout, std::cerr, cancel_requested);
}
