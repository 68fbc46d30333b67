#include "fmod/xml/xml_renderers.h"

namespace tolvaric::fmod {

std::string render_relationship_block(std::string_view indent, std::string_view name,
                                      std::span<const std::string> ids, std::string_view step) {
  if (ids.empty()) return {};
  std::string out;
  out += indent;
  out += "<relationship name=\"";
  out += name;
  out += "\">";
  for (const std::string& id : ids) {
    out += '\n';
    out += indent;
    out += step;
    out += "<destination>";
    out += id;
    out += "</destination>";
  }
  out += '\n';
  out += indent;
  out += "</relationship>";
  return out;
}

std::string render_property_block(std::string_view indent, std::string_view name,
                                  std::string_view value, std::string_view step) {
  std::string out;
  out += indent;
  out += "<property name=\"";
  out += name;
  out += "\">\n";
  out += indent;
  out += step;
  out += "<value>";
  out += value;
  out += "</value>\n";
  out += indent;
  out += "</property>";
  return out;
}

}  // namespace tolvaric::fmod
