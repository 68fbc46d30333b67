#include "fmod/xml/tag_scan.h"

#include "support/unicode.h"

namespace tolvaric::fmod {

namespace {

// The code point at pos and its length in bytes; text is valid UTF-8.
char32_t code_point_at(std::string_view text, std::size_t pos, std::size_t& length) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80 || pos + 1 >= text.size()) {
    length = 1;
    return lead;
  }
  if (lead < 0xE0) {
    length = 2;
    return (char32_t(lead & 0x1F) << 6) | (byte(1) & 0x3F);
  }
  if (lead < 0xF0) {
    length = pos + 2 < text.size() ? 3 : 1;
    if (length == 1) return lead;
    return (char32_t(lead & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
  }
  length = pos + 3 < text.size() ? 4 : 1;
  if (length == 1) return lead;
  return (char32_t(lead & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
         (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
}

bool starts_with_at(std::string_view text, std::size_t pos, std::string_view prefix) {
  return text.size() >= pos && text.substr(pos).starts_with(prefix);
}

// A quoted attribute value of at least one character: pos is just after the opening quote.
// Returns the value and moves pos past the closing quote.
std::optional<std::string_view> quoted_value(std::string_view text, std::size_t& pos) {
  const std::size_t quote = text.find('"', pos);
  if (quote == std::string_view::npos || quote == pos) return std::nullopt;
  std::string_view value = text.substr(pos, quote - pos);
  pos = quote + 1;
  return value;
}

}  // namespace

std::size_t skip_white_space(std::string_view text, std::size_t pos) {
  while (pos < text.size()) {
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      if (c == ' ' || (c >= '\t' && c <= '\r')) {
        ++pos;
        continue;
      }
      return pos;
    }
    std::size_t length = 1;
    if (!is_white_space(code_point_at(text, pos, length))) return pos;
    pos += length;
  }
  return pos;
}

std::optional<ObjectOpening> match_object_opening(std::string_view text, std::size_t pos) {
  constexpr std::string_view object_tag = "<object";
  std::size_t i = pos + object_tag.size();
  std::size_t after = skip_white_space(text, i);
  if (after == i || !starts_with_at(text, after, "class=\"")) return std::nullopt;
  i = after + 7;
  const std::optional<std::string_view> class_name = quoted_value(text, i);
  if (!class_name) return std::nullopt;
  after = skip_white_space(text, i);
  if (after == i || !starts_with_at(text, after, "id=\"")) return std::nullopt;
  i = after + 4;
  const std::optional<std::string_view> id = quoted_value(text, i);
  if (!id) return std::nullopt;
  after = skip_white_space(text, i);
  if (starts_with_at(text, after, "/>")) return ObjectOpening{*class_name, *id, true, after + 2};
  if (after == i && starts_with_at(text, i, ">"))
    return ObjectOpening{*class_name, *id, false, i + 1};
  return std::nullopt;
}

namespace {

// Position after <tag\s+name="name"> when it starts at pos, which holds the tag's opening text.
std::optional<std::size_t> match_named_opening(std::string_view text, std::size_t pos,
                                               std::string_view tag, std::string_view name) {
  const std::size_t i = pos + tag.size();
  const std::size_t after = skip_white_space(text, i);
  if (after == i || !starts_with_at(text, after, "name=\"")) return std::nullopt;
  std::size_t at = after + 6;
  if (!starts_with_at(text, at, name)) return std::nullopt;
  at += name.size();
  if (!starts_with_at(text, at, "\">")) return std::nullopt;
  return at + 2;
}

}  // namespace

std::optional<std::size_t> match_relationship_opening(std::string_view text, std::size_t pos,
                                                      std::string_view name) {
  return match_named_opening(text, pos, "<relationship", name);
}

std::optional<std::size_t> match_property_opening(std::string_view text, std::size_t pos,
                                                  std::string_view name) {
  return match_named_opening(text, pos, "<property", name);
}

}  // namespace tolvaric::fmod
