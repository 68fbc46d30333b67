#include "fmod/project_files/object_references.h"

#include <optional>
#include <unordered_set>
#include <utility>

#include "fmod/xml/pattern_syntax.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/tag_scan.h"
#include "fmod/xml/xml_object.h"
#include "support/unicode.h"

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

// What the two reference expressions find, found by hand on valid UTF-8: their opening tags match
// deterministically and their bodies end at the first closing tag, so a substring search replaces
// the expression engine's slow capture of long lazy bodies (the plan's reference stage runs this
// on every transplanted event).

// The name, and the position after ">", of <relationship\s+name="([^"]+)"> at pos, which holds
// "<relationship".
std::optional<std::pair<std::string_view, std::size_t>> reference_relationship_opening(
    std::string_view text, std::size_t pos) {
  constexpr std::size_t tag_size = std::string_view("<relationship").size();
  const std::size_t after = skip_white_space(text, pos + tag_size);
  if (after == pos + tag_size) return std::nullopt;
  constexpr std::string_view name_open = "name=\"";
  if (text.substr(after, name_open.size()) != name_open) return std::nullopt;
  const std::size_t name_start = after + name_open.size();
  const std::size_t quote = text.find('"', name_start);
  if (quote == std::string_view::npos || quote == name_start) return std::nullopt;
  if (quote + 1 >= text.size() || text[quote + 1] != '>') return std::nullopt;
  return std::pair{text.substr(name_start, quote - name_start), quote + 2};
}

template <typename Visit>
void scan_reference_relationships(std::string_view text, Visit&& visit) {
  std::string_view name;
  for_each_relationship_block(
      text,
      [&name](std::string_view t, std::size_t pos) -> std::optional<std::size_t> {
        const auto opening = reference_relationship_opening(t, pos);
        if (!opening) return std::nullopt;
        name = opening->first;
        return opening->second;
      },
      [&](std::string_view body) { visit(name, body); });
}

template <typename Visit>
void scan_reference_destinations(std::string_view text, Visit&& visit) {
  constexpr std::string_view open_tag = "<destination>";
  constexpr std::string_view close_tag = "</destination>";
  std::size_t pos = 0;
  while (true) {
    const std::size_t open = text.find(open_tag, pos);
    if (open == std::string_view::npos) return;
    const std::size_t start = open + open_tag.size();
    const std::size_t lt = text.find('<', start);
    // Every later match would need a "<" after this point too.
    if (lt == std::string_view::npos) return;
    if (lt > start && text.substr(lt, close_tag.size()) == close_tag) {
      visit(text.substr(start, lt - start));
      pos = lt + close_tag.size();
    } else {
      pos = open + 1;
    }
  }
}

}  // namespace

std::vector<ObjectReference> collect_external_references(std::string_view text, bool skip_routing) {
  // The hand scanners equal the expressions on valid UTF-8 only; what is read through the lossy
  // decoder always is.
  if (!is_valid_utf8(text)) return collect_external_references_with_regexes(text, skip_routing);
  const auto objects = parse_objects(text);
  std::unordered_set<std::string_view> local_ids;
  for (const auto& object : objects)
    local_ids.insert(object.id);

  std::vector<ObjectReference> references;
  for (const auto& object : objects) {
    scan_reference_relationships(object.body, [&](std::string_view name, std::string_view body) {
      if (skip_routing && is_routing(object.class_name, name)) return;
      scan_reference_destinations(body, [&](std::string_view id) {
        if (local_ids.contains(id)) return;
        references.push_back({std::string(name), std::string(id)});
      });
    });
  }
  return references;
}

std::vector<ObjectReference> collect_external_references_with_regexes(std::string_view text,
                                                                      bool skip_routing) {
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
