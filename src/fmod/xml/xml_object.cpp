#include "fmod/xml/xml_object.h"

#include "fmod/xml/regex_match.h"
#include "fmod/xml/tag_scan.h"
#include "fmod/xml/xml_patterns.h"

namespace tolvaric::fmod {

std::vector<XmlObject> parse_objects(std::string_view text) {
  constexpr std::string_view object_tag = "<object";
  constexpr std::string_view object_close = "</object>";
  std::vector<XmlObject> objects;
  // Once no "</object>" follows some position, none follows any later one either.
  bool close_exhausted = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(object_tag, pos);
    if (open == std::string_view::npos) break;
    const std::optional<ObjectOpening> tag = match_object_opening(text, open);
    if (!tag) {
      pos = open + 1;
      continue;
    }
    if (tag->self_closing) {
      objects.push_back({tag->class_name, tag->id, std::string_view()});
      pos = tag->end;
      continue;
    }
    const std::size_t close =
        close_exhausted ? std::string_view::npos : text.find(object_close, tag->end);
    if (close == std::string_view::npos) {
      // No match starts here; the expression would go on with the next position.
      close_exhausted = true;
      pos = open + 1;
      continue;
    }
    objects.push_back({tag->class_name, tag->id, text.substr(tag->end, close - tag->end)});
    pos = close + object_close.size();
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
