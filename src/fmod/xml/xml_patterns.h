#pragma once
// Every regular expression the metadata text model uses, as the exact text handed to the
// compiler before the white-space translation, and the compiled fixed expressions.
//
// The expressions rely on RE2's defaults: leftmost-first alternation, lazy "*?", "." that
// matches everything but a line feed, "^"/"$" only at the very start/end of the searched text.

#include <re2/re2.h>

#include <string_view>

namespace tolvaric::fmod {

// Fixed expressions.
// Group 1 class, group 2 id, group 3 body (absent for a self-closing object).
inline constexpr std::string_view OBJECT_REGEX =
    R"re(<object\s+class="([^"]+)"\s+id="([^"]+)"(?:\s*/>|>([\s\S]*?)</object>))re";
// Group 1 the destination text; never spans a line feed.
inline constexpr std::string_view DESTINATION_REGEX = R"re(<destination>(.*?)</destination>)re";
// Group 1 the indentation of a relationship line.
inline constexpr std::string_view RELATIONSHIP_INDENT_REGEX = R"re(\n(\s*)<relationship)re";
// Group 1 the indentation of a property line.
inline constexpr std::string_view PROPERTY_INDENT_REGEX = R"re(\n(\s*)<property)re";
inline constexpr std::string_view NEXT_PROPERTY_REGEX = R"re(<property\s+name=)re";
inline constexpr std::string_view NEXT_RELATIONSHIP_REGEX = R"re(<relationship\s+name=)re";
inline constexpr std::string_view OBJECT_END_REGEX = R"re(\s*</object>$)re";
inline constexpr std::string_view EVENT_OPENING_REGEX =
    R"re(^<object\s+class="Event"\s+id="[^"]+")re";
// Group 1 the track id, group 2 the track body.
inline constexpr std::string_view AUTOMATION_TRACK_REGEX =
    R"re([ \t]*<object\s+class="AutomationTrack"\s+id="([^"]+)">([\s\S]*?)</object>\r?\n?)re";
inline constexpr std::string_view EMPTY_AUTOMATION_TRACKS_REGEX =
    R"re([ \t]*<relationship\s+name="automationTracks">\s*</relationship>\r?\n?)re";

// Per-name expressions: "{name}" stands for the name after escape_pattern. Each kind's cache key
// prefix stands beside its template.
inline constexpr std::string_view PROP_VALUE_KIND = "prop-value:";
// Group 1 the value text.
inline constexpr std::string_view PROP_VALUE_TEMPLATE =
    R"re(<property\s+name="{name}">\s*<value>([\s\S]*?)</value>)re";
inline constexpr std::string_view PROPERTY_KIND = "property:";
inline constexpr std::string_view PROPERTY_TEMPLATE =
    R"re(<property\s+name="{name}">\s*<value>[\s\S]*?</value>\s*</property>)re";
inline constexpr std::string_view OBJECT_BLOCK_KIND = "object-block:";
// Group 1 the object's id.
inline constexpr std::string_view OBJECT_BLOCK_TEMPLATE =
    R"re(<object\s+class="{name}"\s+id="([^"]+)"(?:\s*/>|>[\s\S]*?</object>))re";
inline constexpr std::string_view RELATIONSHIP_KIND = "relationship:";
inline constexpr std::string_view RELATIONSHIP_TEMPLATE =
    R"re(<relationship\s+name="{name}">[\s\S]*?</relationship>)re";
inline constexpr std::string_view REL_BODY_KIND = "rel-body:";
// Group 1 the block's content.
inline constexpr std::string_view REL_BODY_TEMPLATE =
    R"re(<relationship\s+name="{name}">([\s\S]*?)</relationship>)re";

// The compiled fixed expressions: built once on first use, then shared by all threads.
const re2::RE2& object_regex();
const re2::RE2& destination_regex();
const re2::RE2& relationship_indent_regex();
const re2::RE2& property_indent_regex();
const re2::RE2& next_property_regex();
const re2::RE2& next_relationship_regex();
const re2::RE2& object_end_regex();
const re2::RE2& event_opening_regex();
const re2::RE2& automation_track_regex();
const re2::RE2& empty_automation_tracks_regex();

}  // namespace tolvaric::fmod
