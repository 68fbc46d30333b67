#pragma once
// Path texts as the engine stores and compares them: project-relative paths with "/", folder paths
// in one absolute form without trailing separators, and a loose equality of two user-chosen paths.
//
// A path's text is its bytes decoded as UTF-8, every ill-formed sequence becoming U+FFFD. In a text
// that becomes a path, "\" separates components as well as "/" (metadata written on Windows uses
// "\"). Linux has no drive prefix, so every component compares exactly, case included.

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// The lossy text of the path, otherwise unchanged.
std::string path_to_string(const std::filesystem::path& path);

// The path relative to the root, with every "\" turned into "/"; the whole path's text with "/"
// when the root's components are not the leading components of the path. Repeated separators and
// "." components are skipped when comparing; separators inside the rest are kept as they are.
std::string slash_relative_path(const std::filesystem::path& path,
                                const std::filesystem::path& root);

// The same relative path with the names' own bytes, for a path that is stored to reach the file
// again (the lossy text above would name another file, or none, when a name is not UTF-8).
std::string slash_relative_bytes(const std::filesystem::path& path,
                                 const std::filesystem::path& root);

// The absolute, lexically normal form of the path ("." and ".." resolved on the text alone, "\"
// read as a separator) without trailing separators; the root "/" keeps its own. Never touches the
// disk beyond reading the current folder for a relative path. An empty path stays empty.
std::filesystem::path normalize_folder_path(const std::filesystem::path& path);

// Whether anything is at the path (links followed); an error of any kind reads as nothing there.
bool exists_on_disk(const std::filesystem::path& path);

// A copy of the text with every "\" replaced by "/", nothing else changed.
std::string to_forward_slashes(std::string_view text);

// Whether the lower-cased lossy texts of the two paths are equal. Nothing else is normalised
// (separators and trailing separators count), so it only suits refusing two folders that look
// alike.
bool same_path_text(const std::filesystem::path& a, const std::filesystem::path& b);

// A path from a text that may use "\" as its separator (as metadata written on Windows does).
std::filesystem::path path_from_text(std::string_view text);

}  // namespace tolvaric::fmod
