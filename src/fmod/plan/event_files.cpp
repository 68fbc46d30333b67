/*
 * Works out which files each transplanted event needs and prepares their plan operations. The list
 * for an event comes from its two records alone; the worker then leaves out sounds whose record
 * the target keeps, probes source and destination, and builds the operation as far as the probes
 * allow. Each event is one pool task with its own result, and nothing is added to the plan here.
 * The path resolvers are shared by all the tasks.
 */
#include "fmod/plan/event_files.h"

#include "fmod/mod/pool.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan_records/plan_records.h"
#include "fmod/project_files/project_paths.h"
#include "support/message_catalogue.h"

#include <unordered_set>

namespace tolvaric::fmod {

namespace {

// EventFileRequest keeps its reason as a string_view, so the text must outlive the requests; these
// constants last for the whole program.
constexpr std::string_view REASON_EVENT_XML = messages::EVENT_XML_REASON;
constexpr std::string_view REASON_EVENT_METADATA = messages::EVENT_METADATA_REASON;
constexpr std::string_view REASON_EVENT_ASSET = messages::EVENT_ASSET_REASON;
constexpr std::string_view REASON_EVENT_PDC = messages::EVENT_PDC_REASON;

EventFileRequest copy_request(std::string relative, SourceKind source_kind,
                              OperationKind operation_kind, std::string_view reason,
                              std::string audio_id = {}) {
  // The destination is the source's own relative path, normalised. It has to be computed before
  // relative is moved into the request.
  std::string destination = normalize_relative_path(relative);
  return EventFileRequest{std::move(relative), source_kind, std::move(destination),
                          operation_kind,      reason,      std::nullopt,
                          std::move(audio_id)};
}

// The id goes into the path unaltered, so both callers check it with is_safe_object_file_stem
// first.
std::string audio_file_metadata_path(const std::string& audio_id) {
  return "Metadata/AudioFile/" + audio_id + ".xml";
}

}  // namespace

std::vector<EventFileRequest> transplanted_event_files(const EventRecord& donor_event,
                                                       const EventRecord& target_event) {
  std::vector<EventFileRequest> files;
  // The only request whose destination is taken from the target record instead of the source path,
  // and the only one that sets eventXmlPatch.
  files.push_back(EventFileRequest{donor_event.file, SourceKind::DonorEventXml, target_event.file,
                                   OperationKind::EventXml, REASON_EVENT_XML, true});
  std::unordered_set<std::string> asset_ids;
  for (const DirectAudioAsset& asset : donor_event.directAudioAssets) {
    // The id is noted before the checks below, so an asset that yields no request of its own still
    // keeps its reference out of the cache loop.
    asset_ids.insert(asset.audioId);
    if (is_safe_object_file_stem(asset.audioId)) {
      files.push_back(
          copy_request(audio_file_metadata_path(asset.audioId), SourceKind::DonorAudiofileMetadata,
                       OperationKind::AudiofileMetadata, REASON_EVENT_METADATA, asset.audioId));
    }
    // This is independent of the metadata test: an asset whose file does not exist can still bring
    // its metadata.
    if (asset.assetExists && !asset.assetPath.empty()) {
      files.push_back(copy_request("Assets/" + asset.assetPath, SourceKind::DonorDirectAsset,
                                   OperationKind::DirectAsset, REASON_EVENT_ASSET, asset.audioId));
    }
  }
  for (const std::string& ref : donor_event.directAudioRefs) {
    // Example: with direct assets {a} and references {a, b}, a is handled above and only b asks
    // for a cache file. A reference listed twice is requested twice.
    if (asset_ids.contains(ref) || !is_safe_object_file_stem(ref)) continue;
    files.push_back(copy_request(cache_pdc_path(ref), SourceKind::DonorCachePdc,
                                 OperationKind::CachePdc, REASON_EVENT_PDC));
  }
  return files;
}

OperationRequest event_file_operation_request(const EventFileRequest& request,
                                              std::string_view event_path,
                                              const SourceCandidate& source) {
  OperationRequest operation = new_operation_request(request.destinationRelativePath, event_path,
                                                     request.operationKind, request.reason, source);
  operation.eventXmlPatch = request.eventXmlPatch;
  return operation;
}

std::vector<std::expected<std::vector<ProbedEventFile>, std::string>> probe_transplanted_events(
    const std::vector<std::string>& event_paths, const ProjectInventory& target,
    const ProjectInventory& donor, const ProjectPathResolver& donor_paths,
    const ProjectPathResolver& target_paths, const CancelFlag& cancel,
    const std::unordered_set<std::string>* user_audio_ids) {
  return parallel_map(
      event_paths, DEFAULT_POOL_WORKERS, PoolProgress{},
      [&](const std::string& path) -> std::expected<std::vector<ProbedEventFile>, std::string> {
        // Cancellation is tested once per event, so an event already started finishes all its
        // files.
        if (auto cancelled = check_cancelled(cancel); !cancelled) {
          return std::unexpected(cancelled.error());
        }
        std::vector<ProbedEventFile> probed;
        // The AudioFiles of this event whose record the target keeps, once decided.
        std::unordered_set<std::string> kept_by_target;
        // Remembers which ids were looked up, so the metadata and asset requests of one AudioFile
        // cost a single file query and get the same answer.
        std::unordered_set<std::string> decided;
        const auto target_keeps = [&](const std::string& audio_id) {
          // A null set turns the filter off. The empty id covers the event file and cache
          // requests, which therefore are not dropped.
          if (user_audio_ids == nullptr || audio_id.empty() || user_audio_ids->contains(audio_id) ||
              !is_safe_object_file_stem(audio_id)) {
            return false;
          }
          if (decided.insert(audio_id).second) {
            // Existence of the target's metadata file decides for the asset too. When the query
            // fails or finds nothing, the donor's files stay in the list.
            auto size = target_paths.regular_file_size(audio_file_metadata_path(audio_id));
            if (size && *size) kept_by_target.insert(audio_id);
          }
          return kept_by_target.contains(audio_id);
        };
        for (const EventFileRequest& request :
             transplanted_event_files(donor.events.at(path), target.events.at(path))) {
          if (target_keeps(request.audioId)) continue;
          auto source =
              source_file_candidate(donor_paths, request.sourceRelativePath, request.sourceKind);
          DestinationProbe destination =
              probe_destination(target_paths, request.destinationRelativePath);
          // Starts as a value holding no request, which is how a missing source is reported if
          // neither branch below applies.
          ProbedEventFile file{std::optional<OperationRequest>{}, std::move(destination),
                               std::nullopt};
          if (!source) {
            file.operation = std::unexpected(std::move(source.error()));
          } else if (*source) {
            OperationRequest made = event_file_operation_request(request, path, **source);
            // The operation needs the destination's state. If that probe failed, the plain request
            // is kept beside the probe's error instead.
            if (file.destination.state) {
              file.made = new_plan_operation(std::move(made), file.destination.key,
                                             *file.destination.state);
            } else {
              file.operation = std::move(made);
            }
          }
          // Files with a missing source or an error are pushed as well, so the caller sees an
          // entry for each request that was not left to the target.
          probed.push_back(std::move(file));
        }
        return probed;
      });
}

}  // namespace tolvaric::fmod
