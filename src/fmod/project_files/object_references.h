#pragma once
// The references that one metadata file makes to objects outside itself.

#include <re2/re2.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Group 1 the relationship name, group 2 its content.
inline constexpr std::string_view REFERENCE_RELATIONSHIP_REGEX =
    R"re(<relationship\s+name="([^"]+)">([\s\S]*?)</relationship>)re";
// Group 1 the destination id. Unlike DESTINATION_REGEX it needs one character at least, stops at
// the first "<" and does see an id written over a line break.
inline constexpr std::string_view REFERENCE_DESTINATION_REGEX =
    R"re(<destination>([^<]+)</destination>)re";

const re2::RE2& reference_relationship_regex();
const re2::RE2& reference_destination_regex();

struct ObjectReference {
  std::string relationship;  // the relationship block's name, as written
  std::string id;            // the destination text, as written

  bool operator==(const ObjectReference&) const = default;
};

// Every destination of every relationship of every object of text whose id is not one of the
// text's own objects, in document order, repeats kept. With skip_routing the routing of an event
// ("banks" and "folder" of an Event, "output" of a MixerInput) is left out.
std::vector<ObjectReference> collect_external_references(std::string_view text, bool skip_routing);

// The same result computed by walking the two expressions themselves; the reference
// collect_external_references is held to.
std::vector<ObjectReference> collect_external_references_with_regexes(std::string_view text,
                                                                      bool skip_routing);

}  // namespace tolvaric::fmod
