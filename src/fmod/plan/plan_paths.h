#pragma once
// Path texts of a plan: the stored relative form, comparison keys, and the small name helpers the
// plan stages share. None of them looks at the disk; whether a path stays inside its project is
// decided in project_files/project_paths.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// "\" becomes "/", leading "/" go, then one leading "./" goes; nothing else changes.
std::string normalize_relative_path(std::string_view text);

// White space trimmed, "\" made "/", leading and trailing "/" removed, Unicode lower-cased.
std::string normalize_path_key(std::string_view text);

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
