#pragma once
// A project's master asset folder, and the records brought from the old project that point at
// it. Every AudioFile and asset folder record names the master asset folder it belongs to; when
// the new project was rebuilt with new ids its master asset folder has another id, and a record
// copied as it is would point at a folder the migrated project does not have (FMOD Studio cannot
// place its sound). Such a record is written pointing at the new project's folder instead, with
// nothing else of it changed.

#include "fmod/plan_records/plan_records.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// The project's master asset folder id: the "masterAssetFolder" of Metadata/Workspace.xml, else
// the MasterAssetFolder object of Metadata/Asset; none when neither names one.
std::optional<std::string> master_asset_folder_id(const std::filesystem::path& project_root);

// The move between the two projects' master asset folders; none when either has none or both
// have the same id.
std::optional<MasterAssetFolderMove> master_asset_folder_move(
    const std::filesystem::path& target_root, const std::filesystem::path& donor_root);

// The text with every destination of a "masterAssetFolder" relationship that names move.from
// replaced by move.to, every other byte kept; none when it has no such destination.
std::optional<std::string> retarget_master_asset_folder(std::string_view text,
                                                        const MasterAssetFolderMove& move);

// Whether a destination is a metadata file, which the move may apply to.
bool is_metadata_file_destination(std::string_view destination);

// A copied file's bytes as the apply writes them: the source's bytes retargeted, or none when the
// move does not change them (the source is copied as it is). Errors carry the source path.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> retargeted_source_bytes(
    const std::filesystem::path& source, const MasterAssetFolderMove& move);

}  // namespace tolvaric::fmod
