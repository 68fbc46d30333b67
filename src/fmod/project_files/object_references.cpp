#include "fmod/project_files/object_references.h"

#include <unordered_set>

#include "fmod/xml/pattern_syntax.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_object.h"

namespace tolvaric::fmod {

const re2::RE2& reference_relationship_regex() {
  static const XmlPattern pattern =
      compile_xml_pattern(REFERENCE_RELATIONSHIP_REGEX, "relationship regex");
  return *pattern;
}

const re2::RE2& reference_destination_regex() {
  static const XmlPattern pattern =
      compile_xml_pattern(REFERENCE_DESTINATION_REGEX, "destination regex");
  return *pattern;
}

namespace {

bool is_routing(std::string_view object_class, std::string_view relationship) {
  if (object_class == "Event") return relationship == "banks" || relationship == "folder";
  if (object_class == "MixerInput") return relationship == "output";
  return false;
}

}  // namespace

std::vector<ObjectReference> collect_external_references(std::string_view text, bool skip_routing) {
  const auto objects = parse_objects(text);
  std::unordered_set<std::string_view> local_ids;
  for (const auto& object : objects)
    local_ids.insert(object.id);

  const re2::RE2& relationship_regex = reference_relationship_regex();
  const re2::RE2& destination_regex = reference_destination_regex();
  std::vector<ObjectReference> references;
  for (const auto& object : objects) {
    for_each_match(relationship_regex, object.body, [&](const RegexMatch& relationship) {
      const std::string_view name = relationship[1];
      if (skip_routing && is_routing(object.class_name, name)) return;
      for_each_match(destination_regex, relationship[2], [&](const RegexMatch& destination) {
        const std::string_view id = destination[1];
        if (local_ids.contains(id)) return;
        references.push_back({std::string(name), std::string(id)});
      });
    });
  }
  return references;
}

}  // namespace tolvaric::fmod
