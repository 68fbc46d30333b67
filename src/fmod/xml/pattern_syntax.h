#pragma once
// How metadata patterns become compiled RE2 expressions: Unicode white space for \s and \S,
// literal escaping of names, and the shared handle the pattern cache hands out.

#include <re2/re2.h>

#include <memory>
#include <string>
#include <string_view>

namespace tolvaric::fmod {

// A compiled expression shared by every thread that uses it; RE2 objects are immutable.
using XmlPattern = std::shared_ptr<const re2::RE2>;

// RE2's \s and \S are ASCII only. Rewrites every \s as the Unicode White_Space class and every
// \S as its negation, both outside and inside a bracket expression; every other character and
// escape is copied unchanged.
std::string translate_white_space_classes(std::string_view pattern);

// A copy of text with a backslash before each of # $ & ( ) * + - . ? [ \ ] ^ { | } ~, so that
// the result, put into a pattern, matches exactly text.
std::string escape_pattern(std::string_view text);

// Puts name, escaped, in place of the "{name}" placeholder of a per-name template.
std::string fill_name_template(std::string_view template_text, std::string_view name);

// Translates and compiles a pattern. These patterns are fixed texts of the engine (names enter
// only escaped), so a failure is an internal fault: it stops the process with label as message.
XmlPattern compile_xml_pattern(std::string_view pattern, std::string_view label);

}  // namespace tolvaric::fmod
