#include "fmod/plan/plan_registry.h"

#include "fmod/plan/plan_paths.h"
#include "fmod/project_files/project_paths.h"

#include <algorithm>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

PlanOperation new_plan_operation(OperationRequest&& request, const std::string& key,
                                 std::optional<std::uint64_t> size) {
  PlanOperation operation;
  operation.destinationExists = size.has_value();
  operation.destinationRelativePath = key;
  operation.destinationSize = size.value_or(0);
  operation.eventXmlPatch = request.eventXmlPatch;
  if (!request.eventPath.empty()) operation.eventPaths.push_back(std::move(request.eventPath));
  operation.operationKind = request.operationKind;
  operation.programmerKey = std::move(request.programmerKey);
  operation.reason = std::move(request.reason);
  operation.sourceKind = request.sourceKind;
  operation.sourceRelativePath = std::move(request.sourceRelativePath);
  operation.sourceSize = request.sourceSize;
  operation.targetAudioTableId = std::move(request.targetAudioTableId);
  operation.targetBank = std::move(request.targetBank);
  operation.targetBankId = std::move(request.targetBankId);
  operation.targetSourceDirectory = std::move(request.targetSourceDirectory);
  return operation;
}

namespace {

// The key resolves "." and ".." so that two spellings of one file share one entry; a key that
// would climb out of the project is refused by resolve_project_path when it is probed.
std::string destination_key(std::string_view destination) {
  std::string normalized = normalize_relative_path(destination);
  // Most destinations are spelled plainly already.
  if (is_plain_relative_path(normalized)) return normalized;
  std::string key = normalize_joined_path({normalized});
  if (key == "." || key.starts_with("../") || key == "..") key = normalized;
  return key;
}

// What a merge reads of a later request for a destination already keyed.
struct MergedRequest {
  const std::string& sourceRelativePath;
  const std::string& eventPath;
  const std::optional<std::string>& programmerKey;
  const std::optional<std::string>& targetSourceDirectory;
};

MergedRequest merged_request(const OperationRequest& request) {
  return {request.sourceRelativePath, request.eventPath, request.programmerKey,
          request.targetSourceDirectory};
}

// Merges into the operation already keyed at the request's destination: true when merged, false
// when refused as a conflict.
bool merge_into(PlanBuildContext& context, PlanOperation& existing, const MergedRequest& request) {
  if (existing.sourceRelativePath != request.sourceRelativePath) {
    context.destinationConflicts += 1;
    context.skipped.push_back(
        SkippedItem{SkipCode::DestinationConflict, request.eventPath, request.programmerKey,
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

// merge_into the operation already keyed there; none when the key is new.
std::optional<bool> merge_into_existing(PlanBuildContext& context, const std::string& key,
                                        const OperationRequest& request) {
  auto it = context.operations.find(key);
  if (it == context.operations.end()) return std::nullopt;
  return merge_into(context, it.value(), merged_request(request));
}

}  // namespace

std::expected<std::optional<SourceCandidate>, std::string> source_file_candidate(
    const fs::path& donor_root, std::string_view relative, SourceKind source_kind) {
  return source_file_candidate(ProjectPathResolver(donor_root), relative, source_kind);
}

std::expected<std::optional<SourceCandidate>, std::string> source_file_candidate(
    const ProjectPathResolver& donor, std::string_view relative, SourceKind source_kind) {
  std::string normalized = normalize_relative_path(relative);
  auto size = donor.regular_file_size(normalized);
  if (!size) return std::unexpected(size.error());
  if (!*size) return std::optional<SourceCandidate>{};
  return SourceCandidate{std::move(normalized), source_kind, **size};
}

OperationRequest new_operation_request(std::string destination, std::string_view event_path,
                                       OperationKind operation_kind, std::string_view reason,
                                       const SourceCandidate& candidate) {
  OperationRequest request;
  request.destinationRelativePath = std::move(destination);
  request.eventPath = std::string(event_path);
  request.sourceRelativePath = candidate.sourceRelativePath;
  request.sourceKind = candidate.sourceKind;
  request.sourceSize = candidate.sourceSize;
  request.operationKind = operation_kind;
  request.reason = std::string(reason);
  return request;
}

std::shared_ptr<const ProjectPathResolver> plan_donor_paths(const PlanBuildContext& context,
                                                            const fs::path& donor_root) {
  if (context.donorPaths) return context.donorPaths;
  return std::make_shared<const ProjectPathResolver>(donor_root);
}

std::shared_ptr<const ProjectPathResolver> plan_target_paths(const PlanBuildContext& context) {
  if (context.targetPaths) return context.targetPaths;
  return std::make_shared<const ProjectPathResolver>(context.targetRoot);
}

std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                    const OperationRequest& request) {
  return add_plan_operation(context, request, *plan_target_paths(context));
}

std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                    const OperationRequest& request,
                                                    const ProjectPathResolver& target) {
  std::string key = destination_key(request.destinationRelativePath);
  if (auto merged = merge_into_existing(context, key, request)) return *merged;
  auto size = target.regular_file_size(key);
  if (!size) return std::unexpected(size.error());
  PlanOperation made = new_plan_operation(OperationRequest(request), key, *size);
  context.operations.emplace(std::move(key), std::move(made));
  return true;
}

DestinationProbe probe_destination(const ProjectPathResolver& target,
                                   std::string_view destination) {
  std::string key = destination_key(destination);
  auto state = target.regular_file_size(key);
  return DestinationProbe{std::move(key), std::move(state)};
}

std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                    const OperationRequest& request,
                                                    const DestinationProbe& probe) {
  return add_plan_operation(context, OperationRequest(request), DestinationProbe(probe));
}

std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                    OperationRequest&& request,
                                                    DestinationProbe&& probe) {
  if (!probe.state) {
    if (auto merged = merge_into_existing(context, probe.key, request)) return *merged;
    return std::unexpected(probe.state.error());
  }
  // One look-up of the key, which either finds the entry to merge into or makes the new one.
  auto [entry, inserted] = context.operations.try_emplace(std::move(probe.key));
  if (!inserted) return merge_into(context, entry.value(), merged_request(request));
  entry.value() = new_plan_operation(std::move(request), entry->first, *probe.state);
  return true;
}

std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context, std::string&& key,
                                                    PlanOperation&& made) {
  auto [entry, inserted] = context.operations.try_emplace(std::move(key));
  if (inserted) {
    entry.value() = std::move(made);
    return true;
  }
  // The request's fields, as new_plan_operation put them into the operation.
  static const std::string no_event_path;
  const std::string& event_path = made.eventPaths.empty() ? no_event_path : made.eventPaths.front();
  return merge_into(
      context, entry.value(),
      {made.sourceRelativePath, event_path, made.programmerKey, made.targetSourceDirectory});
}

}  // namespace tolvaric::fmod
