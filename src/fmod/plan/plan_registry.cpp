#include "fmod/plan/plan_registry.h"

#include "fmod/plan/plan_paths.h"

#include <algorithm>
#include <system_error>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

// Size of a regular file (links followed), or none for anything else or an unreadable path.
std::optional<std::uint64_t> regular_file_size(const fs::path& path) {
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (error || !fs::is_regular_file(status)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(size);
}

}  // namespace

std::expected<std::optional<SourceCandidate>, std::string> source_file_candidate(
    const fs::path& donor_root, std::string_view relative, std::string_view source_kind) {
  std::string normalized = normalize_relative_path(relative);
  auto resolved = resolve_project_path(donor_root, normalized);
  if (!resolved) return std::unexpected(resolved.error());
  const auto size = regular_file_size(*resolved);
  if (!size) return std::optional<SourceCandidate>{};
  return SourceCandidate{std::move(normalized), std::string(source_kind), *size};
}

OperationRequest new_operation_request(std::string destination, std::string_view event_path,
                                       std::string_view operation_kind, std::string_view reason,
                                       const SourceCandidate& candidate) {
  OperationRequest request;
  request.destinationRelativePath = std::move(destination);
  request.eventPath = std::string(event_path);
  request.sourceRelativePath = candidate.sourceRelativePath;
  request.sourceKind = candidate.sourceKind;
  request.sourceSize = candidate.sourceSize;
  request.operationKind = std::string(operation_kind);
  request.reason = std::string(reason);
  return request;
}

std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                    const OperationRequest& request) {
  const std::string normalized = normalize_relative_path(request.destinationRelativePath);
  // The key resolves "." and ".." so that two spellings of one file share one entry; a key that
  // would climb out of the project is refused below by resolve_project_path.
  std::string key = normalize_joined_path({normalized});
  if (key == "." || key.starts_with("../") || key == "..") key = normalized;
  if (auto it = context.operations.find(key); it != context.operations.end()) {
    PlanOperation& existing = it.value();
    if (existing.sourceRelativePath != request.sourceRelativePath) {
      context.destinationConflicts += 1;
      context.skipped.push_back(SkippedItem{
          std::string(skip_code::DESTINATION_CONFLICT), request.eventPath, request.programmerKey,
          std::string(DESTINATION_CONFLICT_REASON), request.targetSourceDirectory});
      return false;
    }
    if (!request.eventPath.empty() &&
        std::find(existing.eventPaths.begin(), existing.eventPaths.end(), request.eventPath) ==
            existing.eventPaths.end()) {
      existing.eventPaths.push_back(request.eventPath);
    }
    return true;
  }
  auto resolved = resolve_project_path(context.targetRoot, key);
  if (!resolved) return std::unexpected(resolved.error());
  const auto size = regular_file_size(*resolved);

  PlanOperation operation;
  operation.destinationExists = size.has_value();
  operation.destinationRelativePath = key;
  operation.destinationSize = size.value_or(0);
  operation.eventXmlPatch = request.eventXmlPatch;
  if (!request.eventPath.empty()) operation.eventPaths.push_back(request.eventPath);
  operation.operationKind = request.operationKind;
  operation.programmerKey = request.programmerKey;
  operation.reason = request.reason;
  operation.sourceKind = request.sourceKind;
  operation.sourceRelativePath = request.sourceRelativePath;
  operation.sourceSize = request.sourceSize;
  operation.targetAudioTableId = request.targetAudioTableId;
  operation.targetBank = request.targetBank;
  operation.targetBankId = request.targetBankId;
  operation.targetSourceDirectory = request.targetSourceDirectory;
  context.operations.emplace(std::move(key), std::move(operation));
  return true;
}

}  // namespace tolvaric::fmod
