#include "lib/process_start.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace tolvaric {

namespace {

std::string system_text(int error) {
  return std::strerror(error);
}

}  // namespace

std::expected<void, std::string> start_detached_program(const std::string& program,
                                                        const std::vector<std::string>& arguments) {
  // Everything the children need is built before fork: after it only system calls run.
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size());
  for (std::string& word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);

  // The exec's failure travels back through a pipe that a successful exec closes.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return std::unexpected(system_text(errno));
  pid_t middle = fork();
  if (middle < 0) {
    int error = errno;
    close(report[0]);
    close(report[1]);
    return std::unexpected(system_text(error));
  }
  if (middle == 0) {
    close(report[0]);
    setsid();
    // The grandchild belongs to init once the middle process ends, so nobody has to reap it.
    pid_t child = fork();
    if (child == 0) {
      execvp(argv[0], argv.data());
      int error = errno;
      (void)!write(report[1], &error, sizeof error);
      _exit(127);
    }
    if (child < 0) {
      int error = errno;
      (void)!write(report[1], &error, sizeof error);
    }
    _exit(0);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  do {
    got = read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) return std::unexpected(system_text(error));
  return {};
}

}  // namespace tolvaric
