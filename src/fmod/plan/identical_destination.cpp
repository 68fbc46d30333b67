#include "fmod/plan/identical_destination.h"

#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/same_bytes.h"
#include "fmod/project_files/system_error.h"

#include <vector>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

// Whether the two files hold the same bytes; the first difference ends the comparison (most pairs
// are either equal or differ early, and the files are often large). `size` is what the plan saw
// of both.
std::expected<bool, std::string> same_bytes(const OpenedProjectFile& source_file,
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
std::expected<std::string, std::string> text_of(const OpenedProjectFile& file) {
  if (file.fd() < 0) return std::unexpected(system_error_text(file.error()));
  return read_text_lossy(file.fd());
}

std::expected<bool, std::string> check_with(const IdenticalCheckContext& context,
                                            const ProjectPathResolver& donor_paths,
                                            const ProjectPathResolver& target_paths,
                                            const PlanOperation& operation) {
  if (auto cancelled = check_cancelled(*context.cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  if (!operation.destinationExists) return false;
  if (operation.operationKind != OperationKind::EventXml &&
      operation.sourceSize == operation.destinationSize) {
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
  if (!operation.eventPaths.empty()) {
    if (auto event = context.target->events.find(operation.eventPaths.front());
        event != context.target->events.end()) {
      return transplant_event_xml(*source_text, *destination_text, event->second,
                                  *context.options) == *destination_text;
    }
  }
  return *source_text == *destination_text;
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
  return parallel_map(operations, COPY_POOL_WORKERS, progress, [&](const PlanOperation* operation) {
    return check_with(context, donor_paths, target_paths, *operation);
  });
}

}  // namespace tolvaric::fmod
