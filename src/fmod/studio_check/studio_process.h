#pragma once
// The Linux stand-in for how Windows starts and stops FMOD Studio's command-line tool: the tool
// runs in a process group of its own (so a cancel reaches whatever it started), reads standard
// input from the null device, inherits no descriptor but its two output pipes, and is always
// reaped.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// A started tool: its process id (also its process-group id) and the read ends of its standard
// output and standard error, which the caller owns.
struct StudioProcess {
  pid_t pid = -1;
  int stdoutFd = -1;
  int stderrFd = -1;
};

// Starts the program with the arguments, the engine's environment and working folder. Fails with
// the system's error text.
[[nodiscard]] std::expected<StudioProcess, std::string> start_studio_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments);

enum class StudioProcessState { Running, Ended, QueryFailed };

// Asks without waiting whether the process has ended; an ended process is reaped by the question.
StudioProcessState poll_studio_process(pid_t pid);

// Kills the whole process group; failures are ignored (the group may be gone already).
void kill_studio_process_group(pid_t pid);

// Waits for the process to end and reaps it.
void reap_studio_process(pid_t pid);

}  // namespace tolvaric::fmod
