// The clock of the benchmarks, and the by-hand copy (`cp -a`) they measure the engine against.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tolvaric::bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds `cp -a source destination` takes; a failed copy ends the run.
inline double run_cp(const std::filesystem::path& source,
                     const std::filesystem::path& destination) {
  const auto start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("cp", "cp", "-a", source.c_str(), destination.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double elapsed = seconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "cp -a failed\n");
    std::exit(1);
  }
  return elapsed;
}

}  // namespace tolvaric::bench
