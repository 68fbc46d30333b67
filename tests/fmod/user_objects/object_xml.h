#pragma once
// Small donor and target metadata files for the user-object tests.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"

namespace tolvaric::fmod::user_object_test {

using Refs = std::vector<std::pair<std::string, std::string>>;

// A file of one object with an optional name and relationships to other objects.
inline std::string object_xml(const std::string& class_name, const std::string& id,
                              const std::string& name, const Refs& refs) {
  fixturegen::XmlObject object{class_name, id};
  if (!name.empty()) object.prop("name", name);
  for (const auto& [relationship, destination] : refs)
    object.rel(relationship, destination);
  return fixturegen::render_objects({object}, "Studio.02.02.00");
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
