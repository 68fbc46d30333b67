#include "fmod/plan/identical_destination.h"

#include "fmod/mod/pool.h"
#include "fmod/plan/master_asset_folder.h"
#include "fmod/project_files/io_ring.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/same_bytes.h"
#include "fmod/project_files/system_error.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <vector>

namespace tolvaric::fmod {

namespace {

// Whether the two files hold the same bytes; the first difference ends the comparison (most pairs
// are either equal or differ early, and the files are often large). `size` is what the plan saw
// of both.
[[nodiscard]] std::expected<bool, std::string> same_bytes(const OpenedProjectFile& source_file,
                                                          const OpenedProjectFile& destination_file,
                                                          std::uint64_t size) {
  if (source_file.fd() < 0) return std::unexpected(system_error_text(source_file.error()));
  if (destination_file.fd() < 0) {
    return std::unexpected(system_error_text(destination_file.error()));
  }
  auto same = descriptors_hold_same_bytes(source_file.fd(), destination_file.fd(), size);
  if (!same) return std::unexpected(system_error_text(same.error().error));
  return *same;
}

// The file's text, or the system's text of the failure to open it.
[[nodiscard]] std::expected<std::string, std::string> text_of(const OpenedProjectFile& file) {
  if (file.fd() < 0) return std::unexpected(system_error_text(file.error()));
  return read_text_lossy(file.fd());
}

// Whether the event file the apply would write (the source's text transplanted into the
// destination's event) is the destination's text already.
bool event_texts_identical(const IdenticalCheckContext& context, const PlanOperation& operation,
                           const std::string& source_text, const std::string& destination_text) {
  if (!operation.eventPaths.empty()) {
    if (auto event = context.target->events.find(operation.eventPaths.front());
        event != context.target->events.end()) {
      return transplant_event_xml(source_text, destination_text, event->second, *context.options) ==
             destination_text;
    }
  }
  return source_text == destination_text;
}

// Whether the operation's copy may be written retargeted, so that its source's bytes alone do not
// tell what the apply writes.
bool may_retarget(const IdenticalCheckContext& context, const PlanOperation& operation) {
  return context.masterAssetFolderMove != nullptr &&
         operation.operationKind != OperationKind::EventXml &&
         is_metadata_file_destination(operation.destinationRelativePath);
}

// Whether the copy's two files hold the same bytes by what the analyses read, when both were read
// whole and are still, by what the system says of them now, the versions read; none otherwise,
// and then the files are read. Only folders already known to be real are looked in: anything
// else (a link, a file that changed, a folder not yet walked) is left to the reads, which word
// its errors.
std::optional<bool> same_as_read(const IdenticalCheckContext& context,
                                 const ProjectPathResolver& donor_paths,
                                 const ProjectPathResolver& target_paths,
                                 const PlanOperation& operation) {
  if (context.donorFilesRead == nullptr || context.targetFilesRead == nullptr) return std::nullopt;
  const FileReadFacts* source = context.donorFilesRead->find(operation.sourceRelativePath);
  if (source == nullptr) return std::nullopt;
  const FileReadFacts* destination =
      context.targetFilesRead->find(operation.destinationRelativePath);
  if (destination == nullptr) return std::nullopt;
  const auto unchanged = [](const ProjectPathResolver& paths, std::string_view relative,
                            const FileReadFacts& facts) {
    const auto name = paths.name_in_known_folder(relative);
    if (!name) return false;
    struct stat now {};
    return ::fstatat(name->dirfd, name->name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           still_as_read(facts, now);
  };
  if (!unchanged(donor_paths, operation.sourceRelativePath, *source) ||
      !unchanged(target_paths, operation.destinationRelativePath, *destination)) {
    return std::nullopt;
  }
  return same_bytes_read(*source, *destination);
}

// Copies of equal sizes, whose bytes alone decide.
bool compares_bytes(const IdenticalCheckContext& context, const PlanOperation& operation) {
  return operation.destinationExists && operation.operationKind != OperationKind::EventXml &&
         operation.sourceSize == operation.destinationSize && !may_retarget(context, operation);
}

[[nodiscard]] std::expected<bool, std::string> check_with(const IdenticalCheckContext& context,
                                                          const ProjectPathResolver& donor_paths,
                                                          const ProjectPathResolver& target_paths,
                                                          const PlanOperation& operation) {
  if (auto cancelled = check_cancelled(*context.cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  if (!operation.destinationExists) return false;
  if (may_retarget(context, operation)) {
    auto source = donor_paths.resolve(operation.sourceRelativePath);
    if (!source) return std::unexpected(source.error());
    auto destination = target_paths.open_read_only(operation.destinationRelativePath);
    if (!destination) return std::unexpected(destination.error());
    auto written = retargeted_source_bytes(*source, *context.masterAssetFolderMove);
    if (!written) return std::unexpected(written.error());
    if (*written) {
      auto destination_text = text_of(*destination);
      if (!destination_text) return std::unexpected(destination_text.error());
      return text_of_bytes_lossy(std::string(**written)) == *destination_text;
    }
  }
  if (operation.operationKind != OperationKind::EventXml &&
      operation.sourceSize == operation.destinationSize) {
    if (auto same = same_as_read(context, donor_paths, target_paths, operation)) return *same;
    // Both paths are checked before either file's own failure is reported.
    auto source = donor_paths.open_read_only(operation.sourceRelativePath);
    if (!source) return std::unexpected(source.error());
    auto destination = target_paths.open_read_only(operation.destinationRelativePath);
    if (!destination) return std::unexpected(destination.error());
    return same_bytes(*source, *destination, operation.sourceSize);
  }
  if (operation.operationKind != OperationKind::EventXml) {
    // Only a path outside its project is reported.
    auto source = donor_paths.resolve(operation.sourceRelativePath);
    if (!source) return std::unexpected(source.error());
    auto destination = target_paths.resolve(operation.destinationRelativePath);
    if (!destination) return std::unexpected(destination.error());
    return false;
  }

  // Both paths are checked before either file's own failure is reported.
  auto source = donor_paths.open_read_only(operation.sourceRelativePath);
  if (!source) return std::unexpected(source.error());
  auto destination = target_paths.open_read_only(operation.destinationRelativePath);
  if (!destination) return std::unexpected(destination.error());
  auto source_text = text_of(*source);
  if (!source_text) return std::unexpected(source_text.error());
  auto destination_text = text_of(*destination);
  if (!destination_text) return std::unexpected(destination_text.error());
  return event_texts_identical(context, operation, *source_text, *destination_text);
}

// Pairs compared through one call of read_names_at, and the largest file read that way.
constexpr std::size_t RING_PAIRS = RING_READS_PER_CALL / 2;
constexpr std::uint64_t RING_LARGEST_FILE = RING_READ_BYTES_PER_CALL / RING_READS_PER_CALL - 1;

// Whether the operation's two files are read through the ring: copies of equal sizes and event
// rewrites, of small files.
bool read_on_ring(const PlanOperation& operation) {
  if (!operation.destinationExists || operation.sourceSize > RING_LARGEST_FILE ||
      operation.destinationSize > RING_LARGEST_FILE) {
    return false;
  }
  return operation.operationKind == OperationKind::EventXml ||
         operation.sourceSize == operation.destinationSize;
}

// The operations among `operations` whose two files read_on_ring takes, in folders already known
// to be real, read through the thread's ring; one whose folders are not known yet is checked on its
// own first. An operation is decided from the ring only when both files opened and each read gave
// exactly the size the plan saw (one byte more was asked for), which is what check_with decides
// from: a copy's first read of each side, an event file's whole text (whose end is read too).
// Every other operation (a failure, a file that changed size, no ring) is left undecided for
// check_with, which words its errors.
void check_on_ring(const IdenticalCheckContext& context, const ProjectPathResolver& donor_paths,
                   const ProjectPathResolver& target_paths,
                   std::span<const PlanOperation* const> operations,
                   std::span<std::expected<bool, std::string>> results,
                   std::vector<bool>& decided) {
  if (!check_cancelled(*context.cancel)) return;
  std::vector<ProjectPathResolver::NameInFolder> names;
  std::vector<std::size_t> pair_of;
  names.reserve(2 * operations.size());
  for (std::size_t i = 0; i < operations.size(); ++i) {
    const PlanOperation& operation = *operations[i];
    if (compares_bytes(context, operation)) {
      if (auto same = same_as_read(context, donor_paths, target_paths, operation)) {
        results[i] = *same;
        decided[i] = true;
        continue;
      }
    }
    if (!read_on_ring(operation) || may_retarget(context, operation)) continue;
    auto source = donor_paths.name_in_known_folder(operation.sourceRelativePath);
    auto destination = target_paths.name_in_known_folder(operation.destinationRelativePath);
    if (!source || !destination) {
      // Checked on its own now: its walks make its folders known to the operations after it.
      results[i] = check_with(context, donor_paths, target_paths, operation);
      decided[i] = true;
      continue;
    }
    names.push_back(std::move(*source));
    names.push_back(std::move(*destination));
    pair_of.push_back(i);
  }
  if (pair_of.empty()) return;
  std::vector<NameRead> reads;
  reads.reserve(names.size());
  for (std::size_t k = 0; k < pair_of.size(); ++k) {
    const PlanOperation& operation = *operations[pair_of[k]];
    // An event file is read as a whole text, so its end is read too.
    const bool to_end = operation.operationKind == OperationKind::EventXml;
    reads.push_back(NameRead{names[2 * k].dirfd, names[2 * k].name.c_str(),
                             static_cast<std::uint32_t>(operation.sourceSize + 1), to_end});
    reads.push_back(NameRead{names[2 * k + 1].dirfd, names[2 * k + 1].name.c_str(),
                             static_cast<std::uint32_t>(operation.destinationSize + 1), to_end});
  }
  const auto read = read_names_at(reads);
  if (!read) return;
  for (std::size_t k = 0; k < pair_of.size(); ++k) {
    const PlanOperation& operation = *operations[pair_of[k]];
    const NameReadResult& source = (*read)[2 * k];
    const NameReadResult& destination = (*read)[2 * k + 1];
    if (source.openError != 0 || destination.openError != 0 ||
        source.bytes != static_cast<std::int64_t>(operation.sourceSize) ||
        destination.bytes != static_cast<std::int64_t>(operation.destinationSize) ||
        source.moreBytes != 0 || destination.moreBytes != 0) {
      continue;
    }
    if (operation.operationKind == OperationKind::EventXml) {
      results[pair_of[k]] =
          event_texts_identical(context, operation, text_of_bytes_lossy(std::string(source.data)),
                                text_of_bytes_lossy(std::string(destination.data)));
    } else {
      results[pair_of[k]] = source.data == destination.data;
    }
    decided[pair_of[k]] = true;
  }
}

}  // namespace

std::expected<bool, std::string> check_identical_destination(const IdenticalCheckContext& context,
                                                             const PlanOperation& operation) {
  return check_with(context, ProjectPathResolver(context.donorRoot),
                    ProjectPathResolver(context.targetRoot), operation);
}

std::vector<std::expected<bool, std::string>> check_identical_destinations(
    const IdenticalCheckContext& context, const std::vector<const PlanOperation*>& operations,
    const PoolProgress& progress) {
  const ProjectPathResolver donor_paths(context.donorRoot);
  const ProjectPathResolver target_paths(context.targetRoot);
  std::vector<std::expected<bool, std::string>> results(operations.size());
  for_each_batch(operations.size(), COPY_POOL_WORKERS, RING_PAIRS, progress,
                 [&](std::size_t begin, std::size_t end) {
                   std::vector<bool> decided(end - begin, false);
                   check_on_ring(context, donor_paths, target_paths,
                                 std::span(operations).subspan(begin, end - begin),
                                 std::span(results).subspan(begin, end - begin), decided);
                   for (std::size_t i = begin; i < end; ++i) {
                     if (!decided[i - begin]) {
                       results[i] = check_with(context, donor_paths, target_paths, *operations[i]);
                     }
                   }
                 });
  return results;
}

}  // namespace tolvaric::fmod
