#pragma once
// Unicode text services over UTF-8 strings.

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvaric {

// Decodes bytes as UTF-8, replacing every ill-formed sequence with U+FFFD by the maximal-subpart
// rule (one replacement per maximal prefix of a valid sequence, or per lone byte). A BOM is kept.
std::string decode_utf8_lossy(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// A path's bytes as text, lossy (Linux file names are bytes, not necessarily UTF-8).
std::string path_to_text_lossy(const std::filesystem::path& path);

// The Unicode full lower-case mapping of a whole string (locale-independent, with the final-sigma
// rule and U+0130 mapped to "i" + U+0307). Invalid input is decoded lossily first.
std::string to_lower_unicode(std::string_view utf8);

// True for code points with the Unicode White_Space property.
bool is_white_space(char32_t code_point);

// Removes leading and trailing White_Space code points. Input must be valid UTF-8.
std::string_view trim_white_space(std::string_view utf8);
std::string_view trim_white_space_start(std::string_view utf8);
std::string_view trim_white_space_end(std::string_view utf8);

// Appends the UTF-8 form of a code point.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tolvaric
