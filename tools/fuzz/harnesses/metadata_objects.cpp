// The metadata text model on any text: objects, property values, relationship destinations,
// outside references and the output bus. The scanners must find exactly what their patterns find.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fmod/project_files/object_references.h"
#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_patterns.h"
#include "fmod/xml/xml_readers.h"
#include "fuzz_input.h"
#include "support/unicode.h"

using namespace tolvaric;
using namespace tolvaric::fmod;

namespace {

// Each input is decoded to text once, and that one string feeds both sides of two comparisons:
// object lists are matched field by field in order, destination lists as whole vectors. The
// objects from the first scan then supply the bodies for the property and destination readers. The
// results of those readers, and of the reference and bus calls after them, are dropped, so there a
// crash or sanitizer report is what counts.
bool same_objects(const std::vector<XmlObject>& a, const std::vector<XmlObject>& b) {
  // The sizes must match first, because the loop indexes b by a's length.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].class_name != b[i].class_name || a[i].id != b[i].id || a[i].body != b[i].body) {
      return false;
    }
  }
  return true;
}

// The destinations as the two patterns give them.
std::vector<std::string> destinations_by_pattern(std::string_view text, std::string_view name) {
  std::vector<std::string> out;
  const XmlPattern body = relationship_body_regex(name);
  for_each_match(*body, text, [&](const RegexMatch& block) {
    // The inner pattern sees just the first group of the block, so a destination outside a matched
    // body is not counted. Empty captures are dropped, but duplicates stay and count in the
    // caller's comparison.
    for_each_match(destination_regex(), block[1], [&](const RegexMatch& destination) {
      if (!destination[1].empty()) out.emplace_back(destination[1]);
    });
  });
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = decode_utf8_lossy(fuzz::bytes_of(data, size));
  const std::vector<XmlObject> objects = parse_objects(text);
  fuzz::require(same_objects(objects, parse_objects_with_object_regex(text)),
                "object scan and object pattern agree");
  for (const char* name : {"banks", "output", "a"}) {
    fuzz::require(relationship_destinations(text, name) == destinations_by_pattern(text, name),
                  "destination scan and destination pattern agree");
  }
  for (const XmlObject& object : objects) {
    (void)read_property_value(object.body, "name");
    (void)relationship_destinations(object.body, "audioFile");
  }
  (void)collect_external_references(text, true);
  (void)collect_external_references(text, false);
  (void)event_output_bus(text);
  return 0;
}
