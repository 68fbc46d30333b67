#pragma once
// The process-wide cache of per-name expressions (one compiled expression per kind and name),
// and the kinds the engine asks for.

#include <optional>
#include <string_view>

#include "fmod/xml/pattern_syntax.h"

namespace tolvaric::fmod {

// The per-name expression of one kind: prefix is the kind's key prefix, template_text its
// template with "{name}". The key is prefix + the raw name; a miss compiles outside the lock and
// stores the result (a concurrent store for the same key is replaced). The handle stays usable
// after the lock is released.
XmlPattern cached_xml_pattern(std::string_view prefix, std::string_view name,
                              std::string_view template_text);

// Whole object block of one class (group 1 the id).
XmlPattern object_block_regex(std::string_view class_name);
// The first match of object_block_regex(class_name) in text, found as a search of the whole text
// finds it. The search starts at the last "<object" before the first `class="<class_name>"` of the
// text, since every match holds that text and none can begin earlier: most blocks sought stand
// well into a file. The opening tags are matched by hand and the body ends at the first closing
// tag (a substring search); the expression itself runs only for a name the scan cannot stand for
// or a block that is not valid UTF-8.
std::optional<std::string_view> find_first_object_block(std::string_view class_name,
                                                        std::string_view text);
// Whole relationship block of one name.
XmlPattern relationship_block_regex(std::string_view name);
// Whole property block of one name.
XmlPattern property_block_regex(std::string_view name);
// The first match of relationship_block_regex(name), and of property_block_regex(name), in text,
// found by scans that stand for the expressions as find_first_object_block's does, for names of
// ASCII letters, digits, ".", "_" and "-"; the expression runs for any other name and for a
// block that is not valid UTF-8.
std::optional<std::string_view> find_first_relationship_block(std::string_view name,
                                                              std::string_view text);
std::optional<std::string_view> find_first_property_block(std::string_view name,
                                                          std::string_view text);
// The value of a property of one name (group 1).
XmlPattern property_value_regex(std::string_view name);
// Group 1 of the first match of property_value_regex(name) in text, found by a scan as
// find_first_property_block's is (the value ends at the first "</value>" after "<value>").
std::optional<std::string_view> find_first_property_value(std::string_view name,
                                                          std::string_view text);
// The content of a relationship block of one name (group 1).
XmlPattern relationship_body_regex(std::string_view name);

// Whether the cache holds an entry under key (prefix + raw name).
bool xml_pattern_cache_contains(std::string_view key);

}  // namespace tolvaric::fmod
