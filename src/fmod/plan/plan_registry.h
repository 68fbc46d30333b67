#pragma once
// The registry every plan stage hands its file operations to: operations keyed by their normalised
// destination, the first source of a destination wins, a later different source becomes a
// "destination_conflict" skipped item. Also the probe of a donor source file.

#include "fmod/plan_records/plan_records.h"
#include "fmod/project_files/project_paths.h"
#include "support/ordered_map.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::fmod {

// A donor file that exists as a regular file, with its size at planning time.
struct SourceCandidate {
  std::string sourceRelativePath;
  SourceKind sourceKind = SourceKind::DonorDirectAsset;
  std::uint64_t sourceSize = 0;
};

// One requested operation before the registry turns it into a PlanOperation.
struct OperationRequest {
  std::string destinationRelativePath;
  std::string eventPath;
  std::string sourceRelativePath;
  std::optional<std::string> programmerKey;
  std::optional<std::string> targetAudioTableId;
  std::optional<std::string> targetBank;
  std::optional<std::string> targetBankId;
  std::optional<std::string> targetSourceDirectory;
  OperationKind operationKind = OperationKind::DirectAsset;
  std::string reason;
  SourceKind sourceKind = SourceKind::DonorDirectAsset;
  std::uint64_t sourceSize = 0;
  std::optional<bool> eventXmlPatch;
};

// The registry's operations in the order they were first added. Their values stand in one vector,
// not a node each: a plan adds tens of thousands of them on one thread, and none is ever removed.
using OperationRegistry =
    tsl::ordered_map<std::string, PlanOperation, std::hash<std::string>, std::equal_to<>,
                     std::allocator<std::pair<std::string, PlanOperation>>,
                     std::vector<std::pair<std::string, PlanOperation>>>;

struct PlanBuildContext {
  OperationRegistry operations;
  std::uint64_t destinationConflicts = 0;
  std::filesystem::path targetRoot;
  std::vector<SkippedItem> skipped;
  // The plan's look-ups of donor and target files, shared by its stages so that the folders on
  // the way are looked at once per plan; none: each stage looks its paths up with a resolver of
  // its own.
  std::shared_ptr<const ProjectPathResolver> donorPaths;
  std::shared_ptr<const ProjectPathResolver> targetPaths;
};

// The context's resolver for the donor (`donor_root`) or the target, or a new one of the caller's
// own when the context has none.
std::shared_ptr<const ProjectPathResolver> plan_donor_paths(
    const PlanBuildContext& context, const std::filesystem::path& donor_root);
std::shared_ptr<const ProjectPathResolver> plan_target_paths(const PlanBuildContext& context);

inline constexpr std::string_view DESTINATION_CONFLICT_REASON =
    "O mesmo destino ja recebeu outra fonte neste plano.";

// The donor file as a candidate: none when it is missing, unreadable or not a regular file
// (links followed); the error of resolve_project_path when it lies outside the donor project.
[[nodiscard]] std::expected<std::optional<SourceCandidate>, std::string> source_file_candidate(
    const std::filesystem::path& donor_root, std::string_view relative, SourceKind source_kind);
[[nodiscard]] std::expected<std::optional<SourceCandidate>, std::string> source_file_candidate(
    const ProjectPathResolver& donor, std::string_view relative, SourceKind source_kind);

OperationRequest new_operation_request(std::string destination, std::string_view event_path,
                                       OperationKind operation_kind, std::string_view reason,
                                       const SourceCandidate& candidate);

// true: added or merged (event path appended); false: refused as a conflict; error: the
// destination lies outside the target project.
[[nodiscard]] std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                                  const OperationRequest& request);

// add_plan_operation with the target's files looked up through a resolver for context.targetRoot
// that the calling stage keeps for its run, so that the folders on the way are looked at once per
// stage instead of once per operation.
[[nodiscard]] std::expected<bool, std::string> add_plan_operation(
    PlanBuildContext& context, const OperationRequest& request, const ProjectPathResolver& target);

// A destination as the registry keys it ("." and ".." resolved) and what the target holds there:
// the size of a regular file, none for anything else, or the error of a path outside the target.
struct DestinationProbe {
  std::string key;
  std::expected<std::optional<std::uint64_t>, std::string> state;
};

// Touches nothing but the file system, so stages may probe on worker threads ahead of their adds.
DestinationProbe probe_destination(const ProjectPathResolver& target, std::string_view destination);

// add_plan_operation with the request's destination probed beforehand by probe_destination; the
// probe is only consulted when the key is new, as add_plan_operation would probe it then.
[[nodiscard]] std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                                  const OperationRequest& request,
                                                                  const DestinationProbe& probe);
// The same, taking the request's and the probe's texts instead of copying them.
[[nodiscard]] std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                                  OperationRequest&& request,
                                                                  DestinationProbe&& probe);

// The operation the registry makes of a request whose destination's key is `key` and whose probe
// found `size` there. Touches no registry, so stages may make operations on worker threads.
PlanOperation new_plan_operation(OperationRequest&& request, const std::string& key,
                                 std::optional<std::uint64_t> size);

// add_plan_operation for a request already made into `made` by new_plan_operation with `key`:
// the same entry, merge or conflict.
[[nodiscard]] std::expected<bool, std::string> add_plan_operation(PlanBuildContext& context,
                                                                  std::string&& key,
                                                                  PlanOperation&& made);

}  // namespace tolvaric::fmod
