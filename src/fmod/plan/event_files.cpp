#include "fmod/plan/event_files.h"

#include "fmod/mod/pool.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan_records/plan_records.h"

#include <unordered_set>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view REASON_EVENT_XML =
    "Transplanta instrumentos e timeline do evento antigo preservando identidade, pasta, bancos e "
    "roteamento do evento novo.";
constexpr std::string_view REASON_EVENT_METADATA =
    "Copia metadata do AudioFile usado pelo evento transplantado.";
constexpr std::string_view REASON_EVENT_ASSET =
    "Copia asset direto usado pelo XML do evento transplantado.";
constexpr std::string_view REASON_EVENT_PDC =
    "Copia cache PDC usado por audio direto sem metadata completa no doador.";

EventFileRequest copy_request(std::string relative, std::string_view source_kind,
                              std::string_view operation_kind, std::string_view reason) {
  std::string destination = normalize_relative_path(relative);
  return EventFileRequest{
      std::move(relative), std::string(source_kind), std::move(destination), operation_kind, reason,
      std::nullopt};
}

}  // namespace

bool id_is_file_name_safe(std::string_view id) {
  return !id.empty() && id.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos &&
         id.find("..") == std::string_view::npos;
}

std::vector<EventFileRequest> transplanted_event_files(const EventRecord& donor_event,
                                                       const EventRecord& target_event) {
  std::vector<EventFileRequest> files;
  files.push_back(EventFileRequest{donor_event.file, "donor_event_xml", target_event.file,
                                   plan_kind::EVENT_XML, REASON_EVENT_XML, true});
  std::unordered_set<std::string> asset_ids;
  for (const DirectAudioAsset& asset : donor_event.directAudioAssets) {
    asset_ids.insert(asset.audioId);
    if (id_is_file_name_safe(asset.audioId)) {
      files.push_back(copy_request("Metadata/AudioFile/" + asset.audioId + ".xml",
                                   "donor_audiofile_metadata", plan_kind::AUDIOFILE_METADATA,
                                   REASON_EVENT_METADATA));
    }
    if (asset.assetExists && !asset.assetPath.empty()) {
      files.push_back(copy_request("Assets/" + asset.assetPath, "donor_direct_asset",
                                   plan_kind::DIRECT_ASSET, REASON_EVENT_ASSET));
    }
  }
  for (const std::string& ref : donor_event.directAudioRefs) {
    if (asset_ids.contains(ref) || !id_is_file_name_safe(ref)) continue;
    files.push_back(copy_request(cache_pdc_path(ref), "donor_cache_pdc", plan_kind::CACHE_PDC,
                                 REASON_EVENT_PDC));
  }
  return files;
}

std::vector<std::expected<std::vector<ProbedEventFile>, std::string>> probe_transplanted_events(
    const std::vector<std::string>& event_paths, const ProjectInventory& target,
    const ProjectInventory& donor, const fs::path& donor_root, const fs::path& target_root,
    const CancelFlag& cancel) {
  const ProjectPathResolver donor_paths(donor_root);
  const ProjectPathResolver target_paths(target_root);
  return parallel_map(
      event_paths, DEFAULT_POOL_WORKERS, PoolProgress{},
      [&](const std::string& path) -> std::expected<std::vector<ProbedEventFile>, std::string> {
        if (auto cancelled = check_cancelled(cancel); !cancelled) {
          return std::unexpected(cancelled.error());
        }
        std::vector<ProbedEventFile> probed;
        for (EventFileRequest& request :
             transplanted_event_files(donor.events.at(path), target.events.at(path))) {
          auto source =
              source_file_candidate(donor_paths, request.sourceRelativePath, request.sourceKind);
          DestinationProbe destination =
              probe_destination(target_paths, request.destinationRelativePath);
          probed.push_back(
              ProbedEventFile{std::move(request), std::move(source), std::move(destination)});
        }
        return probed;
      });
}

}  // namespace tolvaric::fmod
