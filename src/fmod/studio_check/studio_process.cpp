#include "fmod/studio_check/studio_process.h"

#include "fmod/project_files/system_error.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <cerrno>
#include <system_error>

extern char** environ;

namespace tolvaric::fmod {

namespace {

void close_quietly(int fd) {
  if (fd >= 0) ::close(fd);
}

// Releases the spawn attributes and file actions on every way out.
struct SpawnSetup {
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  bool has_attributes = false;
  bool has_actions = false;
  ~SpawnSetup() {
    if (has_attributes) posix_spawnattr_destroy(&attributes);
    if (has_actions) posix_spawn_file_actions_destroy(&actions);
  }
};

int prepare(SpawnSetup& setup, int stdout_write, int stderr_write) {
  if (int err = posix_spawnattr_init(&setup.attributes)) return err;
  setup.has_attributes = true;
  if (int err = posix_spawn_file_actions_init(&setup.actions)) return err;
  setup.has_actions = true;

  // Signals the engine ignores or blocks would otherwise stay ignored or blocked in the tool.
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM}) {
    sigaddset(&defaults, sig);
  }
  sigset_t empty;
  sigemptyset(&empty);
  short flags = POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (int err = posix_spawnattr_setflags(&setup.attributes, flags)) return err;
  if (int err = posix_spawnattr_setpgroup(&setup.attributes, 0)) return err;
  if (int err = posix_spawnattr_setsigdefault(&setup.attributes, &defaults)) return err;
  if (int err = posix_spawnattr_setsigmask(&setup.attributes, &empty)) return err;

  if (int err = posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null",
                                                 O_RDONLY, 0)) {
    return err;
  }
  if (int err = posix_spawn_file_actions_adddup2(&setup.actions, stdout_write, STDOUT_FILENO)) {
    return err;
  }
  if (int err = posix_spawn_file_actions_adddup2(&setup.actions, stderr_write, STDERR_FILENO)) {
    return err;
  }
  return posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
}

}  // namespace

std::expected<StudioProcess, std::string> start_studio_process(
    const std::filesystem::path& program, const std::vector<std::string>& arguments) {
  // Close-on-exec, so that a process another thread starts meanwhile never holds our pipes open.
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(system_error_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    int err = errno;
    close_quietly(out_pipe[0]);
    close_quietly(out_pipe[1]);
    return std::unexpected(system_error_text(err));
  }

  std::vector<std::string> argv_text;
  argv_text.push_back(program.string());
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(argv_text.size());
  for (std::string& arg : argv_text)
    argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = -1;
  int err = 0;
  {
    SpawnSetup setup;
    err = prepare(setup, out_pipe[1], err_pipe[1]);
    if (err == 0) {
      err = posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(),
                        environ);
    }
  }
  close_quietly(out_pipe[1]);
  close_quietly(err_pipe[1]);
  if (err != 0) {
    close_quietly(out_pipe[0]);
    close_quietly(err_pipe[0]);
    return std::unexpected(system_error_text(err));
  }
  return StudioProcess{pid, out_pipe[0], err_pipe[0]};
}

StudioProcessState poll_studio_process(pid_t pid) {
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == 0) return StudioProcessState::Running;
    if (got == pid) return StudioProcessState::Ended;
    if (got < 0 && errno == EINTR) continue;
    return StudioProcessState::QueryFailed;
  }
}

void kill_studio_process_group(pid_t pid) {
  if (pid > 0) ::kill(-pid, SIGKILL);
}

void reap_studio_process(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tolvaric::fmod
