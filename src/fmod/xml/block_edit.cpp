#include "fmod/xml/block_edit.h"

#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_patterns.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

std::string replace_first_occurrence(std::string_view text, std::string_view needle,
                                     std::string_view replacement) {
  const std::size_t at = text.find(needle);
  if (at == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() - needle.size() + replacement.size());
  out += text.substr(0, at);
  out += replacement;
  out += text.substr(at + needle.size());
  return out;
}

namespace {

// The text from the start of p's line up to p.
std::string_view line_before(std::string_view text, std::size_t p) {
  const std::size_t line_feed = p == 0 ? std::string_view::npos : text.rfind('\n', p - 1);
  const std::size_t line_start = line_feed == std::string_view::npos ? 0 : line_feed + 1;
  return text.substr(line_start, p - line_start);
}

// A block put where only indentation stands before it on its line takes that line's indentation
// instead of adding its own to it, so that putting the same block in again changes nothing.
std::string_view block_for_line(std::string_view line_before_block, std::string_view block) {
  if (!trim_white_space_end(line_before_block).empty()) return block;
  return trim_white_space_start(block);
}

}  // namespace

std::string upsert_xml_block(std::string_view object_text, const re2::RE2& own,
                             const re2::RE2& sibling, std::string_view block,
                             std::string_view closing_indent) {
  return upsert_found_block(object_text, find_first_whole_match(own, object_text), sibling, block,
                            closing_indent);
}

std::string upsert_found_block(std::string_view object_text, std::optional<std::string_view> own,
                               const re2::RE2& sibling, std::string_view block,
                               std::string_view closing_indent) {
  if (const std::optional<std::string_view> old = own) {
    const auto p = static_cast<std::size_t>(old->data() - object_text.data());
    std::string out;
    out.reserve(object_text.size() + block.size());
    out += object_text.substr(0, p);
    out += block_for_line(line_before(object_text, p), block);
    out += object_text.substr(p + old->size());
    return out;
  }

  if (std::optional<std::string_view> next = find_first_whole_match(sibling, object_text)) {
    const auto p = static_cast<std::size_t>(next->data() - object_text.data());
    // FMOD Studio starts every element on its own line, so this is the sibling's indentation.
    // Should other text stand before the sibling on its line, only the white space right before
    // the sibling is repeated, never the text.
    const std::string_view before_sibling = line_before(object_text, p);
    const std::string_view indentation =
        before_sibling.substr(trim_white_space_end(before_sibling).size());
    std::string out;
    out.reserve(object_text.size() + block.size() + indentation.size() + 1);
    out += object_text.substr(0, p);
    out += block_for_line(before_sibling, block);
    out += '\n';
    out += indentation;
    out += object_text.substr(p);
    return out;
  }

  std::string closing = "\n";
  closing += block;
  closing += '\n';
  closing += closing_indent;
  closing += "</object>";
  return replace_first_match(object_end_regex(), object_text, closing);
}

}  // namespace tolvaric::fmod
