// What the benchmarks that time whole programs share: processor lists, the machine's load, and a
// child process timed and accounted by the kernel.
#pragma once

#include "bench_clock.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace tolvaric::bench {

// "2,4-7" as {2, 4, 5, 6, 7}.
inline std::vector<int> parse_cpus(const std::string& text) {
  std::vector<int> cpus;
  std::stringstream stream(text);
  for (std::string item; std::getline(stream, item, ',');) {
    const std::size_t dash = item.find('-');
    const int first = std::atoi(item.substr(0, dash).c_str());
    const int last = dash == std::string::npos ? first : std::atoi(item.substr(dash + 1).c_str());
    for (int cpu = first; cpu <= last; ++cpu)
      cpus.push_back(cpu);
  }
  return cpus;
}

inline std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// One finished child process as the kernel accounted it.
struct ProcessRun {
  double wall = 0;
  double cpu = 0;  // user + system
  long peakKiB = 0;
  int status = 0;
};

inline double to_seconds(const timeval& value) {
  return static_cast<double>(value.tv_sec) + static_cast<double>(value.tv_usec) / 1e6;
}

// Runs argv with its output thrown away, on the given processors (all inherited when empty), in
// `folder` (this process's own when empty). A child killed by a signal ends the benchmark.
inline ProcessRun run_process(const std::vector<std::string>& argv, const std::vector<int>& cpus,
                              const std::filesystem::path& folder = {}) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& arg : argv)
    pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    if (!cpus.empty()) {
      cpu_set_t set;
      CPU_ZERO(&set);
      for (int cpu : cpus)
        CPU_SET(cpu, &set);
      if (::sched_setaffinity(0, sizeof set, &set) != 0) ::_exit(126);
    }
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(125);
    const int null_fd = ::open("/dev/null", O_WRONLY);
    ::dup2(null_fd, STDOUT_FILENO);
    ::dup2(null_fd, STDERR_FILENO);
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  ProcessRun run;
  struct rusage usage {};
  ::wait4(child, &run.status, 0, &usage);
  run.wall = seconds_since(start);
  run.cpu = to_seconds(usage.ru_utime) + to_seconds(usage.ru_stime);
  run.peakKiB = usage.ru_maxrss;
  if (!WIFEXITED(run.status)) {
    std::cerr << "killed: " << argv.front() << '\n';
    std::exit(1);
  }
  run.status = WEXITSTATUS(run.status);
  return run;
}

}  // namespace tolvaric::bench
