#pragma once
// Folder listings in the order every result of the engine depends on: names upper-cased (ASCII)
// first, then byte for byte, so the same folder lists alike on every file system.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// The entry names of the folder, spelled as on disk, sorted; the system's error text when the
// folder cannot be listed. A listing that breaks off midway keeps what it read.
std::expected<std::vector<std::string>, std::string> list_folder_names(
    const std::filesystem::path& folder);

// The listing order itself.
bool folder_listing_order(const std::string& a, const std::string& b);

}  // namespace tolvaric::fmod
