#pragma once
// The engine's one locale-free order of names and paths. Every sort that uses it is stable
// (std::stable_sort).
//
// Each character has a sort key: whitespace and punctuation (in NAME_PUNCTUATION_ORDER) first,
// then digits one by one, then ASCII letters without case, then every other character by code
// point (no folding). Texts with equal keys are told apart by the first ASCII letter whose case
// differs: lower case first.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Key of each of these characters is its position plus 1 (1 to 38).
inline constexpr std::u32string_view NAME_PUNCTUATION_ORDER =
    U"\t\n\v\f\r _-,;:!?.'\"()[]{}@*/\\&#%`^+<=>|~$";

// The sort key of one character (a Unicode scalar value).
std::uint32_t name_char_key(char32_t c);

// The keys of a UTF-8 text, one per character; ill-formed bytes count as U+FFFD.
std::vector<std::uint32_t> name_sort_keys(std::string_view text);

// Orders two UTF-8 texts by their keys, then by the case of the first differing ASCII letter.
std::strong_ordering compare_names(std::string_view a, std::string_view b);

// The less-than test of compare_names on the lossy texts of two whole paths.
bool name_order_is_less(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tolvaric::fmod
