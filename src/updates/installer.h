#pragma once
// Replacing the installed program tree with the tree of an update package.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace tolvaric::updates {

// The file at the top of an installed tree that marks it as one this program may replace.
inline constexpr const char* kInstalledTreeMarker = ".tolvaric-install";

struct InstalledTree {
  std::filesystem::path root;
  // The program inside the tree, relative to its root ("bin/tolvaric").
  std::filesystem::path program;
};

// The installed tree that holds a program: its folder must be "bin" at the top of a tree that
// carries the marker, and the folder around the tree must be writable so the tree can be swapped.
std::optional<InstalledTree> find_installed_tree(const std::filesystem::path& program);

// Unpacks the package into a fresh folder beside the tree and swaps it in by rename. The package
// must hold the marker and the same program. Any failure before the swap leaves the tree as it
// was. Answers the new program's path.
[[nodiscard]] std::expected<std::filesystem::path, std::string> replace_installed_tree(
    const InstalledTree& tree, std::span<const std::uint8_t> package);
// The same with the package in a file, read a piece at a time.
[[nodiscard]] std::expected<std::filesystem::path, std::string> replace_installed_tree(
    const InstalledTree& tree, const std::filesystem::path& package);

// Starts a program with no arguments in a session of its own and does not wait for it.
[[nodiscard]] std::expected<void, std::string> start_detached(const std::filesystem::path& program);

}  // namespace tolvaric::updates
