/*
 * Turns positions in a file list into requests to copy donor files into the migrated project. For
 * each position the loop picks a source kind and a reason from the file's state, and the helper
 * appends a request when source_file_candidate finds the source in the donor. Requests follow the
 * order of the positions, and the first error ends the run without a partial list.
 */
#include "fmod/plan/user_object_operations.h"

#include "fmod/mod/internal_fault.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan_records/plan_records.h"

namespace tolvaric::fmod {

namespace {

// Appends the request when the donor source exists.
[[nodiscard]] std::expected<void, std::string> add_when_present(
    std::vector<OperationRequest>& requests, const std::filesystem::path& donor_root,
    std::string_view source, SourceKind source_kind, std::string destination,
    std::string_view event_path, OperationKind operation_kind, std::string_view reason) {
  // The result has two layers: the outer one carries an error, the inner optional is empty when
  // there is no source, which still counts as success.
  auto candidate = source_file_candidate(donor_root, source, source_kind);
  if (!candidate) return std::unexpected(std::move(candidate.error()));
  if (*candidate)
    requests.push_back(new_operation_request(std::move(destination), event_path, operation_kind,
                                             reason, **candidate));
  return {};
}

}  // namespace

std::expected<std::vector<OperationRequest>, std::string> plan_user_object_operations(
    const std::vector<UserObjectFile>& files, const std::vector<std::size_t>& positions,
    const std::filesystem::path& donor_root, std::string_view event_path, std::string_view reason) {
  std::vector<OperationRequest> requests;
  for (const std::size_t position : positions) {
    // Positions must index into this same list; a bad one is a programming error, so it is thrown
    // and not returned as text.
    if (position >= files.size()) throw InternalFault("user object position out of range");
    const UserObjectFile& file = files[position];
    if (file.kind == "AudioFile") {
      auto added =
          add_when_present(requests, donor_root, file.relativePath,
                           SourceKind::DonorAudiofileMetadata, file.relativePath, event_path,
                           OperationKind::AudiofileMetadata, AUDIOFILE_METADATA_REASON);
      if (!added) return std::unexpected(std::move(added.error()));
      // The audio is tried even when the metadata file added no request. Its destination is
      // normalized, while the source path stays as recorded.
      if (file.assetPath) {
        added =
            add_when_present(requests, donor_root, *file.assetPath, SourceKind::DonorDirectAsset,
                             normalize_relative_path(*file.assetPath), event_path,
                             OperationKind::DirectAsset, DIRECT_ASSET_REASON);
        if (!added) return std::unexpected(std::move(added.error()));
      }
      continue;
    }
    SourceKind source_kind = SourceKind::DonorBaseObject;
    std::string_view why = BASE_OBJECT_REASON;
    // The changed test comes first, so a changed Event carries the caller's reason and is not
    // labelled a nested event.
    if (file.changed) {
      source_kind = SourceKind::DonorUserObject;
      why = reason;
    } else if (file.kind == "Event") {
      source_kind = SourceKind::DonorNestedEvent;
      why = NESTED_EVENT_REASON;
    }
    auto added = add_when_present(requests, donor_root, file.relativePath, source_kind,
                                  file.relativePath, event_path, OperationKind::UserObject, why);
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return requests;
}

}  // namespace tolvaric::fmod
