#pragma once
// The copy of a whole project folder into a fresh folder: the first step of an apply that must
// leave both source projects untouched. Files are copied in parallel with their times kept;
// links are neither followed nor copied.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/mod/cancellation.h"
#include "fmod/project_files/directory_listing.h"

namespace tolvaric::fmod {

// Receives (files copied so far, files in total). Called from worker threads, and two calls may
// overlap or arrive out of numeric order; the first (0) and the last (total) come from the
// calling thread.
using CopyProgressCallback = std::function<void(std::uint64_t, std::uint64_t)>;

// Copied files between two progress calls from the workers.
inline constexpr std::uint64_t COPY_PROGRESS_STEP = 250;

// Whether an entry of the source stays out of the copy (a folder with everything below it): its
// path relative to the source and its listing entry, which carries the name, the kind and the
// link flag only (see list_directory_kinds).
using CopyLeaveOut =
    std::function<bool(const std::filesystem::path& relative, const DirectoryEntry& entry)>;

// Appends every folder below source/relative (pre-order) and every file (in listing order) to
// the two lists, as paths relative to source. Links and special files (devices, FIFOs, sockets)
// are left out, and so is whatever `leave_out` names. Fails with the path of the folder or entry
// that cannot be read, a colon and the system's text.
[[nodiscard]] std::expected<void, std::string> walk_copy_tree(
    const std::filesystem::path& source, const std::filesystem::path& relative,
    std::vector<std::filesystem::path>& folders, std::vector<std::filesystem::path>& files,
    const CopyLeaveOut& leave_out = {});

// Whether the folder is the root of a mounted file system (its parent lies on another one, or it
// is its own parent).
bool is_partition_root(const std::filesystem::path& folder);

// The folder the system keeps at the root of a partition for what its repair finds; only its
// owner can read it, and it holds nothing of a project.
inline constexpr std::string_view LOST_AND_FOUND_FOLDER = "lost+found";

struct TreeCopyOptions {
  // Once set, the copy ends as after a cancel request without cancelling the job: a caller that no
  // longer needs the copy stops it.
  const CancelFlag* stop = nullptr;
  // Called once the destination folder is made, before anything goes into it; a failure ends the
  // copy with its message.
  std::function<std::expected<void, std::string>(const std::filesystem::path& destination)> created;
  // Entries of the source the copy leaves out, beside links and special files.
  CopyLeaveOut leave_out;
  // Asked of the source: a copy of a partition root leaves its lost+found folder out.
  std::function<bool(const std::filesystem::path&)> partition_root = &is_partition_root;
};

// Copies the whole source folder into destination, which the copy creates and which must not
// exist yet (its parent must). Everything is listed before anything is created, so an unreadable
// source creates nothing. The first problem in file order is the one message returned
// (CANCELLED_ERROR after a cancel request or a stop); whatever was copied until then stays in
// place. A file that cannot be copied is named by its source path when the source is what cannot
// be read, else by its destination path.
[[nodiscard]] std::expected<void, std::string> copy_project_tree(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const CancelFlag& cancel, const CopyProgressCallback& progress,
    const TreeCopyOptions& options = {});

}  // namespace tolvaric::fmod
