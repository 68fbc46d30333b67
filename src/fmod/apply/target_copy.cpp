#include "fmod/apply/target_copy.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "fmod/apply/apply_files.h"
#include "fmod/apply/output_folders.h"
#include "fmod/mod/paths.h"
#include "fmod/project_files/file_descriptor.h"
#include "fmod/project_files/system_error.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view PARTIAL_INFIX = "partial-";
constexpr std::size_t PARTIAL_HEX_DIGITS = 16;

bool is_partial_copy_name(std::string_view name) {
  if (!name.starts_with(MIGRATION_OUTPUT_PREFIX)) return false;
  name.remove_prefix(MIGRATION_OUTPUT_PREFIX.size());
  if (!name.starts_with(PARTIAL_INFIX)) return false;
  name.remove_prefix(PARTIAL_INFIX.size());
  if (name.size() != PARTIAL_HEX_DIGITS) return false;
  for (const char c : name) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// ".<name>.kwelb-tmp-<pid>-<n>", as the apply's writes name their temporary files.
bool is_staging_file_name(std::string_view name) {
  constexpr std::string_view infix = ".kwelb-tmp-";
  if (!name.starts_with('.')) return false;
  const std::size_t at = name.rfind(infix);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view numbers = name.substr(at + infix.size());
  const std::size_t dash = numbers.find('-');
  return dash != std::string_view::npos && all_digits(numbers.substr(0, dash)) &&
         all_digits(numbers.substr(dash + 1));
}

// Whether the folder is a working folder that no live run holds: its marker is a regular file,
// not a link, with exactly the marker's text, and its lock is free.
bool abandoned_partial_copy(const fs::path& folder) {
  FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.valid()) return false;
  const std::string marker_name(PARTIAL_COPY_MARKER_NAME);
  FileDescriptor marker(::openat(directory.get(), marker_name.c_str(),
                                 O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!marker.valid()) return false;
  struct stat metadata {};
  if (::fstat(marker.get(), &metadata) != 0 || !S_ISREG(metadata.st_mode) ||
      static_cast<std::uint64_t>(metadata.st_size) != PARTIAL_COPY_MARKER_TEXT.size()) {
    return false;
  }
  // A live run holds the lock from before the marker has its text until the folder is gone or
  // has its name.
  if (::flock(marker.get(), LOCK_EX | LOCK_NB) != 0) return false;
  std::string text(PARTIAL_COPY_MARKER_TEXT.size() + 1, '\0');
  const ssize_t got = ::pread(marker.get(), text.data(), text.size(), 0);
  if (got < 0) return false;
  text.resize(static_cast<std::size_t>(got));
  return text == PARTIAL_COPY_MARKER_TEXT;
}

}  // namespace

fs::path partial_copy_folder(const fs::path& output_root) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::random_device device;
  std::mt19937_64 random(static_cast<std::uint64_t>(device()) << 32 | device());
  for (;;) {
    std::string name(MIGRATION_OUTPUT_PREFIX);
    name += PARTIAL_INFIX;
    std::uint64_t bits = random();
    for (std::size_t i = 0; i < PARTIAL_HEX_DIGITS; ++i, bits >>= 4)
      name += HEX[bits & 0xf];
    fs::path candidate = output_root / name;
    if (!entry_exists(candidate)) return candidate;
  }
}

void remove_abandoned_partial_copies(const fs::path& output_root) {
  auto listing = list_directory_kinds(output_root);
  if (!listing) return;
  for (const DirectoryEntry& entry : *listing) {
    if (!entry.readable() || entry.is_link || !entry.is_directory()) continue;
    if (!is_partial_copy_name(entry.name)) continue;
    const fs::path folder = output_root / entry.name;
    if (abandoned_partial_copy(folder)) remove_folder_with_retries(folder);
  }
}

bool left_out_of_project_copy(const fs::path& relative, const DirectoryEntry& entry) {
  if (entry.is_directory()) return relative == fs::path(std::string(BACKUP_FOLDER_NAME));
  // A marker in the new project (a copied working folder made into a project) would stand where
  // the copy's own goes.
  return is_staging_file_name(entry.name) ||
         relative == fs::path(std::string(PARTIAL_COPY_MARKER_NAME));
}

TargetCopy::TargetCopy(fs::path source, fs::path output_root, const CancelFlag& cancel)
    : source_(std::move(source)),
      output_root_(std::move(output_root)),
      working_(partial_copy_folder(output_root_)),
      cancel_(cancel) {
  task_ = run_beside([this] {
    run();
    return true;
  });
}

TargetCopy::~TargetCopy() {
  abandon();
  if (marker_ >= 0) ::close(marker_);
}

std::expected<void, std::string> TargetCopy::mark(const fs::path& folder) {
  const fs::path marker = folder / std::string(PARTIAL_COPY_MARKER_NAME);
  const int fd = ::open(marker.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(format_path_error(marker, system_error_text(errno)));
  marker_ = fd;
  // Locked before it has its text: a cleanup that finds the text also finds the lock taken. A
  // file system without locks leaves the folder to be removed by hand should this run die.
  while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  std::string_view text = PARTIAL_COPY_MARKER_TEXT;
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(format_path_error(marker, system_error_text(errno)));
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

void TargetCopy::run() {
  std::optional<std::expected<void, std::string>> result;
  std::exception_ptr fault;
  try {
    remove_abandoned_partial_copies(output_root_);
    TreeCopyOptions options;
    options.stop = &stop_;
    options.created = [this](const fs::path& folder) { return mark(folder); };
    options.leave_out = &left_out_of_project_copy;
    result = copy_project_tree(
        source_, working_, cancel_,
        [this](std::uint64_t done, std::uint64_t total) {
          {
            std::lock_guard lock(mutex_);
            pending_.emplace_back(done, total);
          }
          changed_.notify_one();
        },
        options);
  } catch (...) {
    fault = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    fault_ = std::move(fault);  // held by the caller alone from here
    done_ = true;
  }
  changed_.notify_one();
}

void TargetCopy::stop_and_join() {
  stop_.store(true);
  // A copy no thread has begun yet is dropped: it has made nothing to remove.
  task_.discard();
}

std::expected<void, std::string> TargetCopy::finish(const CopyProgressCallback& progress) {
  // With every pool thread busy, the copy runs here; its progress calls are handed on below.
  task_.run_here_if_waiting();
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return done_ || !pending_.empty(); });
    const bool done = done_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls = std::move(pending_);
    pending_.clear();
    lock.unlock();
    if (progress) {
      for (const auto& [copied, total] : calls)
        progress(copied, total);
    }
    if (done) break;
    lock.lock();
  }
  task_.wait();
  if (fault_) std::rethrow_exception(fault_);
  return *result_;
}

std::expected<void, std::string> TargetCopy::publish(const fs::path& destination) {
  if (const int error_number = move_folder_to_free_name(working_, destination); error_number) {
    // A name taken meanwhile is the destination's doing; anything else, the working folder's.
    if (error_number == EEXIST || error_number == ENOTEMPTY) {
      return std::unexpected(format_path_error(destination, system_error_text(EEXIST)));
    }
    return std::unexpected(format_path_error(working_, system_error_text(error_number)));
  }
  published_ = destination;
  // The name must be on the disk before the apply says it is done: a working name left there by a
  // power cut would be taken for an abandoned copy and removed.
  if (auto synced = sync_folder(destination.parent_path()); !synced) return synced;
  const fs::path marker = destination / std::string(PARTIAL_COPY_MARKER_NAME);
  if (::unlink(marker.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(format_path_error(marker, system_error_text(errno)));
  }
  if (marker_ >= 0) {
    ::close(marker_);
    marker_ = -1;
  }
  return {};
}

void TargetCopy::abandon() {
  if (published_ || abandoned_) return;
  abandoned_ = true;
  stop_and_join();
  if (entry_exists(working_)) remove_folder_with_retries(working_);
  if (marker_ >= 0) {
    ::close(marker_);
    marker_ = -1;
  }
}

std::optional<fs::path> TargetCopy::folder_left() const {
  if (published_) return published_;
  if (entry_exists(working_)) return working_;
  return std::nullopt;
}

}  // namespace tolvaric::fmod
