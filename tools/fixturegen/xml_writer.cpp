/*
 * Builds metadata XML by plain string concatenation, in two passes. Objects are filled through
 * chained calls, then rendered with "\n" line ends and tab indentation, and both exits of the
 * renderer hand that text to the styling pass. Names, ids and values are written exactly as
 * stored, so text holding markup characters must be escaped before it goes into an object.
 */
#include "fixturegen/xml_writer.h"

namespace tolvaric::fixturegen {

XmlObject& XmlObject::prop(std::string name, std::string value) {
  properties.emplace_back(std::move(name), std::move(value));
  return *this;
}

XmlObject& XmlObject::rel(std::string name, std::vector<std::string> destinations) {
  if (!destinations.empty()) relationships.emplace_back(std::move(name), std::move(destinations));
  return *this;
}

XmlObject& XmlObject::rel(std::string name, std::string destination) {
  if (!destination.empty()) {
    relationships.emplace_back(std::move(name), std::vector<std::string>{std::move(destination)});
  }
  return *this;
}

// Reads the input once and never rescans its output, so the "&" of an inserted entity stays
// single. Escaping text a second time does change it: "&lt;" becomes "&amp;lt;".
std::string xml_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string render_objects(const std::vector<XmlObject>& objects, std::string_view model,
                           const TextStyle& style) {
  std::string out;
  // Only a capacity guess: one object with two properties and one relationship gives 100 + 80 +
  // 140 + 120 = 440 bytes. Longer text just reallocates.
  std::size_t estimate = 100;
  for (const auto& o : objects)
    estimate += 80 + 70 * o.properties.size() + 120 * o.relationships.size();
  out.reserve(estimate);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects serializationModel=\"";
  out += model;
  if (objects.empty()) {
    out += "\" />\n";
    return apply_style(std::move(out), style);
  }
  out += "\">\n";
  for (const auto& o : objects) {
    out += "\t<object class=\"";
    out += o.cls;
    out += "\" id=\"";
    out += o.id;
    if (o.properties.empty() && o.relationships.empty()) {
      out += "\" />\n";
      continue;
    }
    out += "\">\n";
    for (const auto& [name, value] : o.properties) {
      out += "\t\t<property name=\"";
      out += name;
      out += "\">\n\t\t\t<value>";
      out += value;
      out += "</value>\n\t\t</property>\n";
    }
    for (const auto& [name, destinations] : o.relationships) {
      out += "\t\t<relationship name=\"";
      out += name;
      out += "\">\n";
      for (const auto& d : destinations) {
        out += "\t\t\t<destination>";
        out += d;
        out += "</destination>\n";
      }
      out += "\t\t</relationship>\n";
    }
    out += "\t</object>\n";
  }
  out += "</objects>\n";
  return apply_style(std::move(out), style);
}

std::string apply_style(std::string text, const TextStyle& style) {
  if (style.indent != "\t") {
    std::string indented;
    indented.reserve(text.size() + text.size() / 4);
    // Stays true through a run of tabs, so with a four-space unit two leading tabs become eight
    // spaces, while a tab after other text on the line is kept.
    bool line_start = true;
    for (char c : text) {
      if (line_start && c == '\t') {
        indented += style.indent;
        continue;
      }
      line_start = c == '\n';
      indented.push_back(c);
    }
    text = std::move(indented);
  }
  // Puts "\r" before every "\n" without looking back, so text that already has CRLF would get
  // "\r\r\n".
  if (style.crlf) {
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (char c : text) {
      if (c == '\n') crlf.push_back('\r');
      crlf.push_back(c);
    }
    text = std::move(crlf);
  }
  if (style.bom) text.insert(0, "\xEF\xBB\xBF");
  return text;
}

}  // namespace tolvaric::fixturegen
