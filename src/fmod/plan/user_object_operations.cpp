#include "fmod/plan/user_object_operations.h"

#include "fmod/mod/internal_fault.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan_records/plan_records.h"

namespace tolvaric::fmod {

namespace {

// Appends the request when the donor source exists.
std::expected<void, std::string> add_when_present(
    std::vector<OperationRequest>& requests, const std::filesystem::path& donor_root,
    std::string_view source, std::string_view source_kind, std::string destination,
    std::string_view event_path, std::string_view operation_kind, std::string_view reason) {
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
    if (position >= files.size()) throw InternalFault("user object position out of range");
    const UserObjectFile& file = files[position];
    if (file.kind == "AudioFile") {
      auto added = add_when_present(requests, donor_root, file.relativePath,
                                    "donor_audiofile_metadata", file.relativePath, event_path,
                                    plan_kind::AUDIOFILE_METADATA, AUDIOFILE_METADATA_REASON);
      if (!added) return std::unexpected(std::move(added.error()));
      if (file.assetPath) {
        added = add_when_present(requests, donor_root, *file.assetPath, "donor_direct_asset",
                                 normalize_relative_path(*file.assetPath), event_path,
                                 plan_kind::DIRECT_ASSET, DIRECT_ASSET_REASON);
        if (!added) return std::unexpected(std::move(added.error()));
      }
      continue;
    }
    std::string_view source_kind = "donor_base_object";
    std::string_view why = BASE_OBJECT_REASON;
    if (file.changed) {
      source_kind = "donor_user_object";
      why = reason;
    } else if (file.kind == "Event") {
      source_kind = "donor_nested_event";
      why = NESTED_EVENT_REASON;
    }
    auto added = add_when_present(requests, donor_root, file.relativePath, source_kind,
                                  file.relativePath, event_path, plan_kind::USER_OBJECT, why);
    if (!added) return std::unexpected(std::move(added.error()));
  }
  return requests;
}

}  // namespace tolvaric::fmod
