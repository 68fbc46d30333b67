#include "fmod/xml/xml_readers.h"

#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/tag_scan.h"

namespace tolvaric::fmod {

std::string read_property_value(std::string_view text, std::string_view name) {
  const std::optional<std::string_view> value = find_first_property_value(name, text);
  if (!value) return {};
  return std::string(*value);
}

std::vector<std::string> relationship_destinations(std::string_view text, std::string_view name) {
  std::vector<std::string> destinations;
  // The scan finds exactly the matches of the "rel-body:" expression of name.
  for_each_relationship_body(text, name, [&](std::string_view content) {
    for_each_destination(content, [&](std::string_view destination) {
      if (!destination.empty()) destinations.emplace_back(destination);
    });
  });
  return destinations;
}

std::optional<std::string> event_output_bus(std::string_view text) {
  std::optional<std::string_view> block = find_first_object_block("MixerInput", text);
  if (!block) return std::nullopt;
  std::vector<std::string> outputs = relationship_destinations(*block, "output");
  if (outputs.empty()) return std::nullopt;
  return std::move(outputs.front());
}

}  // namespace tolvaric::fmod
