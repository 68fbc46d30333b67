#pragma once
// The objects of a metadata text: class, id and body of every "<object ...>" element, found by
// OBJECT_REGEX, as views into the caller's text.

#include <string_view>
#include <vector>

namespace tolvaric::fmod {

struct XmlObject {
  // The class attribute ("Event", "MixerInput", ...).
  std::string_view class_name;
  // The id attribute, compared as plain text.
  std::string_view id;
  // Between the opening tag's ">" and the first following "</object>"; empty when self-closing.
  std::string_view body;

  bool operator==(const XmlObject&) const = default;
};

// Every object of text in document order, exactly the matches of OBJECT_REGEX. The views stay
// valid while text lives. text must be valid UTF-8 (metadata is read through the lossy decoder).
std::vector<XmlObject> parse_objects(std::string_view text);

// The same result computed by walking OBJECT_REGEX itself; the reference parse_objects is held to.
std::vector<XmlObject> parse_objects_with_object_regex(std::string_view text);

}  // namespace tolvaric::fmod
