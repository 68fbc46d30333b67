#pragma once
// Small donor and target metadata files for the user-object tests.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod::user_object_test {

using Refs = std::vector<std::pair<std::string, std::string>>;

// One object with an optional name and relationships to other objects.
inline std::string object_xml(const std::string& class_name, const std::string& id,
                              const std::string& name, const Refs& refs) {
  std::string text = "<?xml version=\"1.0\"?>\n<objects serializationModel=\"Studio.02.02.00\">\n";
  text += "\t<object class=\"" + class_name + "\" id=\"" + id + "\">\n";
  if (!name.empty())
    text += "\t\t<property name=\"name\">\n\t\t\t<value>" + name + "</value>\n\t\t</property>\n";
  for (const auto& [relationship, destination] : refs)
    text += "\t\t<relationship name=\"" + relationship + "\">\n\t\t\t<destination>" + destination +
            "</destination>\n\t\t</relationship>\n";
  text += "\t</object>\n</objects>\n";
  return text;
}

// Writes root/Metadata/<kind>/<stem>.xml and returns its path.
inline std::filesystem::path write_object(const std::filesystem::path& root,
                                          const std::string& kind, const std::string& stem,
                                          const std::string& text) {
  const auto file = root / "Metadata" / kind / (stem + ".xml");
  testing::write_file(file, text);
  return file;
}

}  // namespace tolvaric::fmod::user_object_test
