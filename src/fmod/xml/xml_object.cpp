#include "fmod/xml/xml_object.h"

#include "fmod/xml/pattern_syntax.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_patterns.h"

namespace tolvaric::fmod {

namespace {

// OBJECT_REGEX without its lazy body: only the opening tag, with group 3 set for the
// self-closing form. Since objects do not nest and the body is lazy, the body is exactly the
// text up to the first "</object>" after the tag, which a substring search finds several times
// faster than the expression's body loop.
constexpr std::string_view OBJECT_OPENING_REGEX =
    R"re(<object\s+class="([^"]+)"\s+id="([^"]+)"(?:(\s*/>)|>))re";
constexpr std::string_view OBJECT_CLOSE = "</object>";

const re2::RE2& object_opening_regex() {
  static const XmlPattern compiled = compile_xml_pattern(OBJECT_OPENING_REGEX, "object regex");
  return *compiled;
}

}  // namespace

std::vector<XmlObject> parse_objects(std::string_view text) {
  std::vector<XmlObject> objects;
  const re2::RE2& opening = object_opening_regex();
  // Once no "</object>" follows some position, none follows any later one either.
  bool close_exhausted = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::optional<RegexMatch> match = find_first_match(opening, text, pos);
    if (!match) break;
    const std::size_t tag_end = match->end_in(text);
    if (match->groups[3].data() != nullptr) {
      objects.push_back({match->groups[1], match->groups[2], std::string_view()});
      pos = tag_end;
      continue;
    }
    const std::size_t close =
        close_exhausted ? std::string_view::npos : text.find(OBJECT_CLOSE, tag_end);
    if (close == std::string_view::npos) {
      // No match starts here; the expression would try the next position.
      close_exhausted = true;
      pos = match->begin_in(text) + 1;
      continue;
    }
    objects.push_back({match->groups[1], match->groups[2], text.substr(tag_end, close - tag_end)});
    pos = close + OBJECT_CLOSE.size();
  }
  return objects;
}

std::vector<XmlObject> parse_objects_with_object_regex(std::string_view text) {
  std::vector<XmlObject> objects;
  for_each_match(object_regex(), text, [&](const RegexMatch& match) {
    std::string_view body =
        match.groups[3].data() != nullptr ? match.groups[3] : std::string_view();
    objects.push_back({match.groups[1], match.groups[2], body});
  });
  return objects;
}

}  // namespace tolvaric::fmod
