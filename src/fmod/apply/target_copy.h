#pragma once
// The copy of the new project for a copy apply, started on a thread of its own as soon as the
// output folder is known, so that it runs beside the analyses and the plan (which only read the
// new project). The copy is made, and then migrated, under a working name in the output folder and
// takes its stamped name only once it is whole, manifest included: a stamped name never holds half
// a copy. Its progress is held back until the copy stage and reported there, in the order the copy
// made it. An apply that fails or ends early abandons the copy: it is stopped and its folder
// removed, as if it had never started.
//
// A working folder holds a marker file from its first moment until it takes its name, locked for
// as long as its run lives. A run that was killed or a machine that went down leaves its working
// folder behind; the next copy into the same output folder removes it, recognising it by the
// marker alone (never by its name), and leaves every other folder alone.

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fmod/mod/cancellation.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/tree_copy.h"

namespace tolvaric::fmod {

// The working name: the copy prefix, "partial-" and 16 hex digits, as long as a stamped name, so
// that a name the system finds too long is so for both.
std::filesystem::path partial_copy_folder(const std::filesystem::path& output_root);

// Inside a working folder; holds exactly PARTIAL_COPY_MARKER_TEXT.
inline constexpr std::string_view PARTIAL_COPY_MARKER_NAME = ".kwelb-fmod-migration-partial";
inline constexpr std::string_view PARTIAL_COPY_MARKER_TEXT =
    "An unfinished copy of Tolvaric Engine; the next copy into this folder removes it.\n";

// Removes what earlier runs left in output_root: a real folder (not a link) with a working name
// that holds the marker as a regular file (not a link) with the marker's text, locked by no live
// run. Failures are passed over: the copy that asks goes on without that cleanup.
void remove_abandoned_partial_copies(const std::filesystem::path& output_root);

// Whether a directory entry of the new project is debris of this program that never goes into a
// copy: the temporary files a cut-off apply left beside its destinations, and the direct apply's
// backups folder at the project's root (with its undo record, which a later apply on the copy
// would take for its own).
bool left_out_of_project_copy(const std::filesystem::path& relative, const DirectoryEntry& entry);

class TargetCopy {
 public:
  // First removes what abandoned copies left in output_root, then copies source into a free
  // working folder there (copy_project_tree, the program's debris left out); the copy stops at
  // the job's cancel. Throws InternalFault when the system refuses the thread.
  TargetCopy(std::filesystem::path source, std::filesystem::path output_root,
             const CancelFlag& cancel);
  // Abandons the copy (nothing once it was published).
  ~TargetCopy();
  TargetCopy(const TargetCopy&) = delete;
  TargetCopy& operator=(const TargetCopy&) = delete;

  // Waits for the copy and hands every progress call it made to `progress` on the calling thread
  // in the order made: what copy_project_tree into the working folder answered. Called once.
  [[nodiscard]] std::expected<void, std::string> finish(const CopyProgressCallback& progress);

  // Gives the finished working folder its name `destination` (in the output folder, never over
  // anything of that name) durably, and takes the marker out. A name that is taken fails with
  // "<destination>: File exists"; any other failure names the working folder. Called once, after
  // finish.
  [[nodiscard]] std::expected<void, std::string> publish(const std::filesystem::path& destination);

  // Stops the copy, waits for it and removes its working folder. Nothing once it was published.
  void abandon();

  // The folder of this copy that is still on the disk after an abandon or a failed publish, if
  // any: the working folder that could not be removed, or the published one.
  std::optional<std::filesystem::path> folder_left() const;

  const std::filesystem::path& working_folder() const { return working_; }

 private:
  void run();
  void stop_and_join();
  [[nodiscard]] std::expected<void, std::string> mark(const std::filesystem::path& folder);

  const std::filesystem::path source_;
  const std::filesystem::path output_root_;
  const std::filesystem::path working_;
  const CancelFlag& cancel_;
  CancelFlag stop_{false};
  // The marker, open and locked while the copy lives under its working name; -1 otherwise.
  int marker_ = -1;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pending_;
  bool done_ = false;
  std::optional<std::expected<void, std::string>> result_;
  std::exception_ptr fault_;
  bool abandoned_ = false;
  std::optional<std::filesystem::path> published_;

  SideTask<bool> task_;  // last: started once everything it uses is in place
};

}  // namespace tolvaric::fmod
