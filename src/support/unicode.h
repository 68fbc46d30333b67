#pragma once
// Unicode text services over UTF-8 strings.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolvaric {

// Decodes bytes as UTF-8, replacing every ill-formed sequence with U+FFFD by the maximal-subpart
// rule (one replacement per maximal prefix of a valid sequence, or per lone byte). A BOM is kept.
std::string decode_utf8_lossy(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The code point of the well-formed UTF-8 sequence that starts at bytes[at] (at < bytes.size()),
// and its length in bytes; none when the sequence there is ill-formed.
struct Utf8Char {
  char32_t code_point;
  std::size_t length;
};
std::optional<Utf8Char> decode_utf8_at(std::string_view bytes, std::size_t at);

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
