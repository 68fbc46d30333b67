#pragma once
// The copy of a whole project folder into a fresh folder: the first step of an apply that must
// leave both source projects untouched. Files are copied in parallel with their times kept;
// links are neither followed nor copied.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fmod/mod/cancellation.h"

namespace tolvaric::fmod {

// Receives (files copied so far, files in total). Called from worker threads, and two calls may
// overlap or arrive out of numeric order; the first (0) and the last (total) come from the
// calling thread.
using CopyProgressCallback = std::function<void(std::uint64_t, std::uint64_t)>;

// Copied files between two progress calls from the workers.
inline constexpr std::uint64_t COPY_PROGRESS_STEP = 250;

// Appends every folder below source/relative (pre-order) and every file (in listing order) to
// the two lists, as paths relative to source. Links and special files (devices, FIFOs, sockets)
// are left out. Fails with the system's error text alone when a folder or an entry cannot be read.
std::expected<void, std::string> walk_copy_tree(const std::filesystem::path& source,
                                                const std::filesystem::path& relative,
                                                std::vector<std::filesystem::path>& folders,
                                                std::vector<std::filesystem::path>& files);

// Copies the whole source folder into destination, which the copy creates and which must not
// exist yet (its parent must). Everything is listed before anything is created, so an unreadable
// source creates nothing. The first problem in file order is the one message returned
// (CANCELLED_ERROR after a cancel request, or once `stop` is set: a caller that no longer needs
// the copy stops it without cancelling the job); whatever was copied until then stays in place.
std::expected<void, std::string> copy_project_tree(const std::filesystem::path& source,
                                                   const std::filesystem::path& destination,
                                                   const CancelFlag& cancel,
                                                   const CopyProgressCallback& progress,
                                                   const CancelFlag* stop = nullptr);

}  // namespace tolvaric::fmod
