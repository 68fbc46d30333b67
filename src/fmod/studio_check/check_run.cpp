#include "fmod/studio_check/check_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "fmod/mod/cancellation.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/system_error.h"
#include "fmod/studio_check/check_output.h"
#include "fmod/studio_check/check_script.h"
#include "fmod/studio_check/studio_lookup.h"
#include "fmod/studio_check/studio_process.h"
#include "support/message_catalogue.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

namespace {

struct RunningStudioCheck {
  pid_t child = -1;
  bool cancelled = false;
};

// The process-wide slot of the running check. Empty while no check process runs.
struct StudioCheckSlot {
  std::mutex lock;
  std::optional<RunningStudioCheck> check;
};

constinit StudioCheckSlot RUNNING_STUDIO_CHECK;

std::atomic<int> reader_start_fault{0};

// Removes the private folder and all it holds on every way out of a run.
class TempFolderGuard {
 public:
  explicit TempFolderGuard(fs::path path) : path_(std::move(path)) {}
  ~TempFolderGuard() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolderGuard(const TempFolderGuard&) = delete;
  TempFolderGuard& operator=(const TempFolderGuard&) = delete;

 private:
  fs::path path_;
};

std::string random_uuid_hex() {
  uuid_t id;
  uuid_generate_random(id);
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(32);
  for (unsigned char byte : id) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 0xF]);
  }
  return hex;
}

// A new folder only this user can enter; an existing one is never reused.
[[nodiscard]] std::expected<fs::path, std::string> create_check_folder() {
  fs::path base = system_temp_folder();
  std::error_code ec;
  fs::create_directories(base, ec);
  if (ec) return std::unexpected(ec.message());
  fs::path folder = base / (std::string(CHECK_TEMP_PREFIX) + random_uuid_hex());
  if (::mkdir(folder.c_str(), 0700) != 0) return std::unexpected(system_error_text(errno));
  return folder;
}

[[nodiscard]] std::expected<void, std::string> write_new_file(const fs::path& path,
                                                              std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      return std::unexpected(system_error_text(err));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return std::unexpected(system_error_text(errno));
  return {};
}

// The first entry, in listing order, whose lower-cased name ends with ".fspro".
[[nodiscard]] std::expected<fs::path, std::string> find_project_file(const fs::path& projectDir) {
  auto entries = list_directory(projectDir);
  if (!entries) return std::unexpected(entries.error());
  for (const DirectoryEntry& entry : *entries) {
    if (!entry.readable()) continue;
    if (to_lower_unicode(path_to_text_lossy(entry.name)).ends_with(".fspro")) {
      return projectDir / entry.name;
    }
  }
  return std::unexpected(std::string(STUDIO_NO_PROJECT_FILE));
}

std::thread start_reader(int which, int fd, std::shared_ptr<StudioOutput> output) {
  if (reader_start_fault.load() == which) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return std::thread(read_child_pipe, fd, std::move(output));
}

void join_if_started(std::thread& reader) {
  if (reader.joinable()) reader.join();
}

}  // namespace

fs::path system_temp_folder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return fs::path(value);
  }
  return fs::path("/tmp");
}

bool studio_check_running() {
  std::lock_guard guard(RUNNING_STUDIO_CHECK.lock);
  return RUNNING_STUDIO_CHECK.check.has_value();
}

bool cancel_studio_check() {
  std::lock_guard guard(RUNNING_STUDIO_CHECK.lock);
  if (!RUNNING_STUDIO_CHECK.check) return false;
  RUNNING_STUDIO_CHECK.check->cancelled = true;
  kill_studio_process_group(RUNNING_STUDIO_CHECK.check->child);
  return true;
}

void read_child_pipe(int fd, const std::shared_ptr<StudioOutput>& output) {
  std::string chunk(STUDIO_READ_CHUNK, '\0');
  for (;;) {
    ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard guard(output->lock);
    output->bytes.append(chunk.data(), static_cast<std::size_t>(n));
    if (output->bytes.size() > STUDIO_OUTPUT_LIMIT) {
      output->bytes.erase(0, output->bytes.size() - STUDIO_OUTPUT_LIMIT);
    }
  }
  ::close(fd);
}

std::expected<StudioCheck, std::string> run_studio_check(
    const fs::path& project_dir, const std::vector<std::string>& event_ids) {
  if (studio_check_running()) return std::unexpected(std::string(STUDIO_CHECK_BUSY));

  StudioLookup lookup = find_fmod_studio(project_dir);
  if (!lookup.exePath) {
    return std::unexpected(messages::STUDIO_NOT_FOUND_PREFIX + lookup.wanted +
                           messages::STUDIO_NOT_FOUND_SUFFIX);
  }
  const fs::path& tool = *lookup.exePath;

  auto project_file = find_project_file(project_dir);
  if (!project_file) return std::unexpected(project_file.error());

  auto folder = create_check_folder();
  if (!folder) return std::unexpected(folder.error());
  TempFolderGuard remove_folder(*folder);

  fs::path script = *folder / CHECK_SCRIPT_NAME;
  if (auto written = write_new_file(script, render_check_script(event_ids)); !written) {
    return std::unexpected(written.error());
  }

  auto started_at = std::chrono::steady_clock::now();
  std::vector<std::string> arguments = {"-script", script.string(), project_file->string()};
  auto output = std::make_shared<StudioOutput>();
  StudioProcess process;
  std::thread stdout_reader;
  std::thread stderr_reader;
  std::optional<std::string> reader_failure;
  {
    // Testing, starting and storing are one step for every other run.
    std::lock_guard guard(RUNNING_STUDIO_CHECK.lock);
    if (RUNNING_STUDIO_CHECK.check) return std::unexpected(std::string(STUDIO_CHECK_BUSY));
    auto started = start_studio_process(tool, arguments);
    if (!started) return std::unexpected(path_to_text_lossy(tool) + ": " + started.error());
    process = *started;
    try {
      stdout_reader = start_reader(1, process.stdoutFd, output);
      process.stdoutFd = -1;
      stderr_reader = start_reader(2, process.stderrFd, output);
      process.stderrFd = -1;
      RUNNING_STUDIO_CHECK.check = RunningStudioCheck{process.pid, false};
    } catch (const std::system_error& e) {
      reader_failure = e.code().message();
    }
  }
  if (reader_failure) {
    // The tool is already running and nobody could drain its output: stop it rather than let it
    // block on a full pipe forever.
    kill_studio_process_group(process.pid);
    reap_studio_process(process.pid);
    if (process.stdoutFd >= 0) ::close(process.stdoutFd);
    if (process.stderrFd >= 0) ::close(process.stderrFd);
    join_if_started(stdout_reader);
    join_if_started(stderr_reader);
    return std::unexpected(*reader_failure);
  }

  bool cancelled = false;
  for (;;) {
    {
      std::lock_guard guard(RUNNING_STUDIO_CHECK.lock);
      bool ours = RUNNING_STUDIO_CHECK.check && RUNNING_STUDIO_CHECK.check->child == process.pid;
      StudioProcessState state =
          ours ? poll_studio_process(process.pid) : StudioProcessState::QueryFailed;
      if (state != StudioProcessState::Running) {
        cancelled = ours && RUNNING_STUDIO_CHECK.check->cancelled;
        if (ours) RUNNING_STUDIO_CHECK.check.reset();
        if (state == StudioProcessState::QueryFailed) {
          // Whatever went wrong, the process is not left behind unreaped.
          kill_studio_process_group(process.pid);
          reap_studio_process(process.pid);
        }
        break;
      }
    }
    std::this_thread::sleep_for(STUDIO_POLL_INTERVAL);
  }

  stdout_reader.join();
  stderr_reader.join();

  if (cancelled) return std::unexpected(cancelled_error());

  std::string bytes;
  {
    std::lock_guard guard(output->lock);
    bytes = output->bytes;
  }
  auto report = read_check_output(bytes);
  if (!report) return report;
  auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started_at);
  report->seconds = seconds_from_elapsed_ms(static_cast<std::uint64_t>(elapsed.count()));
  report->version = lookup.version;
  return report;
}

namespace testing_hooks {
void fail_reader_thread_start(int which) {
  reader_start_fault.store(which);
}
}  // namespace testing_hooks

}  // namespace tolvaric::fmod
