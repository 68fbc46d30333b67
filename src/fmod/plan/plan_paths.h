#pragma once
// Path texts of a plan: the stored relative form, comparison keys, lexical joins that stay inside
// a project folder, and the small name helpers the plan stages share. Only resolve_project_path
// looks at the disk (to refuse a path that leaves its project through a symbolic link).

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// The message of a path that would leave its project; the offending relative text follows it.
inline constexpr std::string_view PATH_OUTSIDE_PROJECT = "Caminho fora do projeto bloqueado: ";

// "\" becomes "/", leading "/" go, then one leading "./" goes; nothing else changes.
std::string normalize_relative_path(std::string_view text);

// White space trimmed, "\" made "/", leading and trailing "/" removed, Unicode lower-cased.
std::string normalize_path_key(std::string_view text);

// The root joined with the relative text ("\" read as a separator), "." and ".." resolved
// lexically; a ".." never climbs above the file-system root. Never touches the disk.
std::filesystem::path lexical_join(const std::filesystem::path& root, std::string_view relative);

// Whether root's components (after lexical resolution) lead path's components, compared exactly:
// file names are case-sensitive here, so a case-folded test would let a sibling folder pass.
bool path_starts_with(const std::filesystem::path& path, const std::filesystem::path& root);

// The relative text joined inside root, or "Caminho fora do projeto bloqueado: " + the text as
// passed when the result lies outside root, lexically or through a symbolic link on the way.
std::expected<std::filesystem::path, std::string> resolve_project_path(
    const std::filesystem::path& root, std::string_view relative);

// The text after a leading "assets/" (ASCII case ignored), or none.
std::optional<std::string> strip_assets_prefix(std::string_view text);

// normalize_relative_path, then a leading "assets/" removed when present.
std::string asset_relative_path(std::string_view text);

// The text before a suffix that ends it (ASCII letters folded), or none.
std::optional<std::string> strip_suffix_ignore_ascii_case(std::string_view text,
                                                          std::string_view suffix);

// The last "/"-separated component (trailing "/" ignored) without an exact, case-sensitive suffix;
// a component equal to the suffix stays whole.
std::string base_name_without_suffix(std::string_view relative, std::string_view suffix);

// The non-empty texts joined with "/" and normalised like a POSIX path; "" becomes ".".
std::string normalize_joined_path(const std::vector<std::string>& parts);

// ".cache/" + the audio id + ".pdc".
std::string cache_pdc_path(std::string_view audio_id);

// Whether normalize_path_key(text) equals the prefix key or continues it with "/".
bool path_key_under_prefix(std::string_view text, std::string_view prefix_key);

// Binary search of normalize_path_key(text) in a list sorted by bytes.
bool sorted_keys_contain(const std::vector<std::string>& sorted_keys, std::string_view text);

}  // namespace tolvaric::fmod
