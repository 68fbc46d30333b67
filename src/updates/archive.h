#pragma once
// Unpacking the update package: a gzip-compressed tar archive of the installed program tree.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace tolvaric::updates {

// Decompresses a gzip stream whole, refusing more than `limit` bytes of output.
[[nodiscard]] std::expected<std::string, std::string> gunzip(
    std::span<const std::uint8_t> compressed, std::size_t limit);

// Unpacks a .tar.gz into `destination`, an existing empty folder, as it inflates: the unpacked
// archive is never held whole. Entries that would land outside it are refused: absolute names,
// "..", paths through a link, links whose target leaves the folder, hard links and special files.
// On failure the folder may hold part of the archive.
[[nodiscard]] std::expected<void, std::string> extract_tar_gz(
    std::span<const std::uint8_t> archive, const std::filesystem::path& destination);
// The same from a file, read a piece at a time.
[[nodiscard]] std::expected<void, std::string> extract_tar_gz_file(
    const std::filesystem::path& archive, const std::filesystem::path& destination);

}  // namespace tolvaric::updates
