#pragma once
// The files a transplanted event brings: its donor Event file rewritten onto the target's, the
// AudioFile metadata and direct assets of its sounds, and the cache files of references that have
// no metadata. The list is a pure function of the two event records; the probes of the donor
// sources and of the target destinations touch only the file system, so the plan runs them on
// the worker pool and adds the operations afterwards in list order.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/plan/plan_registry.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

struct EventFileRequest {
  std::string sourceRelativePath;  // as named by the records; source_file_candidate normalises it
  SourceKind sourceKind = SourceKind::DonorDirectAsset;
  std::string destinationRelativePath;
  OperationKind operationKind = OperationKind::DirectAsset;
  std::string_view reason;
  std::optional<bool> eventXmlPatch;
  // The AudioFile a metadata or asset request belongs to; empty for the other requests.
  std::string audioId;
};

// In the plan's order: the event file, then per direct asset its AudioFile metadata and its
// asset, then the cache file of each other direct reference.
std::vector<EventFileRequest> transplanted_event_files(const EventRecord& donor_event,
                                                       const EventRecord& target_event);

// The request the plan adds for a probed file of the event, once its source is known to exist.
OperationRequest event_file_operation_request(const EventFileRequest& request,
                                              std::string_view event_path,
                                              const SourceCandidate& source);

struct ProbedEventFile {
  // The request to add, made on the worker: none when the source is missing or the request is
  // already made into its operation below, the probe's error when it lies outside the donor
  // project.
  std::expected<std::optional<OperationRequest>, std::string> operation;
  DestinationProbe destination;
  // When the source exists and the destination's probe holds no error: the request made into the
  // operation the registry adds (new_plan_operation), also on the worker.
  std::optional<PlanOperation> made;
};

// For each event path (common to both inventories) its files, probed through the stage's
// resolvers of the two projects and made into requests; CANCELLED_ERROR for the events reached
// after a cancel request. With `user_audio_ids` (a plan of the user's changes only), an AudioFile
// the target already holds under the same id and the user did not change (its id is not in the
// set) keeps the target's record and asset: both requests are left out, since the new project's
// record is the game's update of that sound and the event's reference resolves to it anyway.
std::vector<std::expected<std::vector<ProbedEventFile>, std::string>> probe_transplanted_events(
    const std::vector<std::string>& event_paths, const ProjectInventory& target,
    const ProjectInventory& donor, const ProjectPathResolver& donor_paths,
    const ProjectPathResolver& target_paths, const CancelFlag& cancel,
    const std::unordered_set<std::string>* user_audio_ids = nullptr);

}  // namespace tolvaric::fmod
