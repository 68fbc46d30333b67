#pragma once
// The set of every object id a project holds, to tell which referenced objects exist.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

#include "fmod/mod/cancellation.h"

namespace tolvaric::fmod {

// Metadata folders whose files are named after the one object each holds, in the order tested;
// their ids come from the file names and their files are never opened.
inline constexpr std::array<std::string_view, 4> STEM_ID_FOLDERS = {"EncodingSetting", "AudioFile",
                                                                    "Event", "Asset"};

using ObjectIdSet = std::unordered_set<std::string>;

// Every object id under <project>/Metadata: the stems of the ".xml" names in STEM_ID_FOLDERS,
// the objects of every other ".xml" file of the other folders and of the top of Metadata.
// A project without a readable Metadata folder gives an empty set. Fails with CANCELLED_ERROR
// when the flag is set before a top-level entry, or with the system's error text alone (no path)
// when a folder cannot be listed or a file read; then nothing else is returned.
[[nodiscard]] std::expected<ObjectIdSet, std::string> collect_project_object_ids(
    const std::filesystem::path& project, const CancelFlag& cancel);

}  // namespace tolvaric::fmod
