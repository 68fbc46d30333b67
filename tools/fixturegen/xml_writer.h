#pragma once
// Renders metadata objects in the exact text shape FMOD Studio 2.x saves: an XML declaration,
// one <objects> element, tab indentation (or another unit), "<value>" on its own line, " />" for
// empty objects and a final line break. Optional CRLF line ends and a byte-order mark reproduce
// files that passed through other tools.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::fixturegen {

struct TextStyle {
  bool crlf = false;
  bool bom = false;
  // One level of indentation; older FMOD Studio versions saved projects with four spaces.
  std::string indent = "\t";
  bool operator==(const TextStyle&) const = default;
};

// One <object>: properties and relationships in the order they are written.
struct XmlObject {
  std::string cls{};
  std::string id{};
  std::vector<std::pair<std::string, std::string>> properties{};
  std::vector<std::pair<std::string, std::vector<std::string>>> relationships{};

  XmlObject& prop(std::string name, std::string value);
  // Adds nothing when the destination list is empty, as FMOD Studio never writes an empty block.
  XmlObject& rel(std::string name, std::vector<std::string> destinations);
  XmlObject& rel(std::string name, std::string destination);
};

// Escapes the characters XML text cannot hold raw ("&", "<", ">"). FMOD Studio writes names
// this way, so a name typed with "&" is "&amp;" in the file and the engine reads it raw.
std::string xml_escape(std::string_view text);

// The whole file text. An empty list gives the self-closing <objects ... /> of the .fspro file.
std::string render_objects(const std::vector<XmlObject>& objects, std::string_view model,
                           const TextStyle& style = {});

// Applies a style to text written with "\n" line ends.
std::string apply_style(std::string text, const TextStyle& style);

}  // namespace tolvaric::fixturegen
