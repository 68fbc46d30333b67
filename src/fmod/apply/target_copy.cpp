#include "fmod/apply/target_copy.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <random>
#include <system_error>

#include "fmod/apply/apply_files.h"
#include "fmod/apply/output_folders.h"
#include "fmod/mod/internal_fault.h"
#include "fmod/mod/paths.h"
#include "fmod/project_files/system_error.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;

fs::path partial_copy_folder(const fs::path& output_root) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::random_device device;
  std::mt19937_64 random(static_cast<std::uint64_t>(device()) << 32 | device());
  for (;;) {
    std::string name(MIGRATION_OUTPUT_PREFIX);
    name += "partial-";
    std::uint64_t bits = random();
    for (int i = 0; i < 16; ++i, bits >>= 4)
      name += HEX[bits & 0xf];
    fs::path candidate = output_root / name;
    if (!entry_exists(candidate)) return candidate;
  }
}

TargetCopy::TargetCopy(fs::path source, const fs::path& output_root, const CancelFlag& cancel)
    : source_(std::move(source)), working_(partial_copy_folder(output_root)), cancel_(cancel) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error& error) {
    throw InternalFault(std::string("the copy of the new project could not start: ") +
                        error.what());
  }
}

TargetCopy::~TargetCopy() {
  abandon();
}

void TargetCopy::run() {
  std::optional<std::expected<void, std::string>> result;
  std::exception_ptr fault;
  try {
    result = copy_project_tree(
        source_, working_, cancel_,
        [this](std::uint64_t done, std::uint64_t total) {
          {
            std::lock_guard lock(mutex_);
            pending_.emplace_back(done, total);
          }
          changed_.notify_one();
        },
        &stop_);
  } catch (...) {
    fault = std::current_exception();
  }
  {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
    fault_ = fault;
    done_ = true;
  }
  changed_.notify_one();
}

void TargetCopy::stop_and_join() {
  stop_.store(true);
  if (thread_.joinable()) thread_.join();
}

std::expected<void, std::string> TargetCopy::finish(const fs::path& destination,
                                                    const CopyProgressCallback& progress) {
  const std::string destination_text = path_to_string(destination);
  const auto taken = [&](int error_number) -> std::expected<void, std::string> {
    abandon();
    return std::unexpected(destination_text + ": " + system_error_text(error_number));
  };
  // A copy straight into the folder would have failed on its creation, before any progress.
  if (entry_exists(destination)) return taken(EEXIST);
  settled_ = true;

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
  thread_.join();

  // Whatever the copy made, whole or not, goes under the folder's name, as a copy made there
  // would have left it.
  if (entry_exists(working_) && ::renameat2(AT_FDCWD, working_.c_str(), AT_FDCWD,
                                            destination.c_str(), RENAME_NOREPLACE) != 0) {
    const int error_number = errno;
    settled_ = false;
    return taken(error_number);
  }
  if (fault_) std::rethrow_exception(fault_);
  if (*result_) return {};
  // The copy's messages name the folder it was made in.
  std::string error = std::move(result_->error());
  const std::string working_text = path_to_string(working_);
  if (error.starts_with(working_text)) error.replace(0, working_text.size(), destination_text);
  return std::unexpected(std::move(error));
}

void TargetCopy::abandon() {
  if (settled_) return;
  settled_ = true;
  stop_and_join();
  if (entry_exists(working_)) remove_folder_with_retries(working_);
}

}  // namespace tolvaric::fmod
