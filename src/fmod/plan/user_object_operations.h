#pragma once
// The file operations that bring a closure's donor object files (and an AudioFile's audio) into
// the migrated project.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/plan/plan_registry.h"
#include "fmod/project_files/user_object_file.h"
#include "support/message_catalogue.h"

namespace tolvaric::fmod {

// The reasons the plan builder hands in, by what the files travel with.
inline constexpr std::string_view TRANSPLANTED_EVENT_OBJECT_REASON =
    messages::TRANSPLANTED_EVENT_OBJECT_REASON;
inline constexpr std::string_view CREATED_EVENT_OBJECT_REASON =
    messages::CREATED_EVENT_OBJECT_REASON;
inline constexpr std::string_view UNUSED_USER_OBJECT_REASON = messages::UNUSED_USER_OBJECT_REASON;

inline constexpr std::string_view AUDIOFILE_METADATA_REASON =
    messages::USER_AUDIOFILE_METADATA_REASON;
inline constexpr std::string_view DIRECT_ASSET_REASON = messages::USER_DIRECT_ASSET_REASON;
inline constexpr std::string_view NESTED_EVENT_REASON = messages::NESTED_EVENT_REASON;
inline constexpr std::string_view BASE_OBJECT_REASON = messages::BASE_OBJECT_REASON;

// One request per file at the positions, in order (two for an AudioFile whose audio exists):
// a changed file is the user's ("donor_user_object" with the given reason), an unchanged Event a
// nested event, anything else a base object. A source that is gone adds nothing; a source path
// outside the donor project is the error.
[[nodiscard]] std::expected<std::vector<OperationRequest>, std::string> plan_user_object_operations(
    const std::vector<UserObjectFile>& files, const std::vector<std::size_t>& positions,
    const std::filesystem::path& donor_root, std::string_view event_path, std::string_view reason);

}  // namespace tolvaric::fmod
