#pragma once
// The copy of the new project for a copy apply, started on a thread of its own as soon as the
// output folder is known, so that it runs beside the analyses and the plan (which only read the
// new project). The copy folder is named by the apply's stamp only once the plan is made, so the
// copy is made under a working name in the output folder and moved to its name in the copy stage.
// Its progress is held back until then and reported there, in the order the copy made it. An
// apply that ends before its copy stage abandons the copy: it is stopped and its folder removed,
// as if it had never started.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fmod/mod/cancellation.h"
#include "fmod/project_files/tree_copy.h"

namespace tolvaric::fmod {

// The working name: the copy prefix, "partial-" and 16 hex digits, as long as a stamped name, so
// that a name the system finds too long is so for both.
std::filesystem::path partial_copy_folder(const std::filesystem::path& output_root);

class TargetCopy {
 public:
  // Starts copying source into a free working folder inside output_root (copy_project_tree); the
  // copy stops at the job's cancel. Throws InternalFault when the system refuses the thread.
  TargetCopy(std::filesystem::path source, const std::filesystem::path& output_root,
             const CancelFlag& cancel);
  // Abandons the copy (nothing once it was finished).
  ~TargetCopy();
  TargetCopy(const TargetCopy&) = delete;
  TargetCopy& operator=(const TargetCopy&) = delete;

  // Waits for the copy, hands every progress call it made to `progress` on the calling thread in
  // the order made, and moves the copy (also a partial one) to `destination`, which must not
  // exist: what copy_project_tree into `destination` would have left and answered, its messages
  // naming `destination`. A `destination` that exists fails as the copy would, before any
  // progress, and keeps nothing of this copy. Called once.
  std::expected<void, std::string> finish(const std::filesystem::path& destination,
                                          const CopyProgressCallback& progress);

  // Stops the copy, waits for it and removes its working folder. Nothing once it was finished.
  void abandon();

  const std::filesystem::path& working_folder() const { return working_; }

 private:
  void run();
  void stop_and_join();

  const std::filesystem::path source_;
  const std::filesystem::path working_;
  const CancelFlag& cancel_;
  CancelFlag stop_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pending_;
  bool done_ = false;
  std::optional<std::expected<void, std::string>> result_;
  std::exception_ptr fault_;
  bool settled_ = false;  // finished or abandoned

  std::thread thread_;  // last: started once everything it uses is in place
};

}  // namespace tolvaric::fmod
