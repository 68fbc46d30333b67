#include "fmod/xml/xml_patterns.h"

#include "fmod/xml/pattern_syntax.h"

namespace tolvaric::fmod {

// Function-local statics give the once-only initialisation: concurrent first callers wait for
// the first one.
#define TOLVARIC_FIXED_XML_PATTERN(function, text, label)                \
  const re2::RE2& function() {                                           \
    static const XmlPattern compiled = compile_xml_pattern(text, label); \
    return *compiled;                                                    \
  }

TOLVARIC_FIXED_XML_PATTERN(object_regex, OBJECT_REGEX, "object regex")
TOLVARIC_FIXED_XML_PATTERN(destination_regex, DESTINATION_REGEX, "destination regex")
TOLVARIC_FIXED_XML_PATTERN(relationship_indent_regex, RELATIONSHIP_INDENT_REGEX, "indent regex")
TOLVARIC_FIXED_XML_PATTERN(property_indent_regex, PROPERTY_INDENT_REGEX, "indent regex")
TOLVARIC_FIXED_XML_PATTERN(next_property_regex, NEXT_PROPERTY_REGEX, "next property regex")
TOLVARIC_FIXED_XML_PATTERN(next_relationship_regex, NEXT_RELATIONSHIP_REGEX,
                           "next relationship regex")
TOLVARIC_FIXED_XML_PATTERN(object_end_regex, OBJECT_END_REGEX, "object end regex")
TOLVARIC_FIXED_XML_PATTERN(event_opening_regex, EVENT_OPENING_REGEX, "event opening regex")
TOLVARIC_FIXED_XML_PATTERN(automation_track_regex, AUTOMATION_TRACK_REGEX, "automation track regex")
TOLVARIC_FIXED_XML_PATTERN(empty_automation_tracks_regex, EMPTY_AUTOMATION_TRACKS_REGEX,
                           "empty automation tracks regex")

#undef TOLVARIC_FIXED_XML_PATTERN

}  // namespace tolvaric::fmod
