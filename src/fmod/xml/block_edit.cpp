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

std::string upsert_xml_block(std::string_view object_text, const re2::RE2& own,
                             const re2::RE2& sibling, std::string_view block) {
  if (find_first_match(own, object_text)) return replace_first_match(own, object_text, block);

  if (std::optional<RegexMatch> next = find_first_match(sibling, object_text)) {
    const std::size_t p = next->begin_in(object_text);
    const std::size_t line_feed = object_text.rfind('\n', p == 0 ? 0 : p - 1);
    const std::size_t line_start =
        (p == 0 || line_feed == std::string_view::npos) ? 0 : line_feed + 1;
    // FMOD Studio starts every element on its own line, so this is the sibling's indentation.
    // Should other text stand before the sibling on its line, only the white space right before
    // the sibling is repeated, never the text.
    const std::string_view before_sibling = object_text.substr(line_start, p - line_start);
    const std::string_view indentation =
        before_sibling.substr(trim_white_space_end(before_sibling).size());
    std::string out;
    out.reserve(object_text.size() + block.size() + indentation.size() + 1);
    out += object_text.substr(0, p);
    out += block;
    out += '\n';
    out += indentation;
    out += object_text.substr(p);
    return out;
  }

  std::string closing = "\n";
  closing += block;
  closing += "\n\t</object>";
  return replace_first_match(object_end_regex(), object_text, closing);
}

}  // namespace tolvaric::fmod
