#pragma once
// Small target/donor project pairs for plan tests: inventories built in memory, with only the
// files a test needs written on disk.

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"
#include "fmod/analyze/inventory.h"
#include "fmod/mod/paths.h"
#include "fmod/plan_records/plan_records.h"

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// Readable failure messages for left-behind lists.
inline void PrintTo(const LeftBehindItem& item, std::ostream* os) {
  *os << "{" << item.kind << ", \"" << item.name << "\", " << item.relativePath << ", "
      << item.reason << ", [";
  for (std::size_t i = 0; i < item.detail.size(); ++i)
    *os << (i ? ", " : "") << item.detail[i];
  *os << "], canReplace " << item.canReplace << "}";
}

}  // namespace tolvaric::fmod

namespace tolvaric::fmod::plan_testing {

namespace fs = std::filesystem;

// One object inside an event file: class, id and the relationships it points through.
struct XmlObject {
  std::string cls;
  std::string id;
  std::vector<std::pair<std::string, std::string>> relationships;  // (name, destination)
};

inline fixturegen::XmlObject rendered_object(const XmlObject& object) {
  fixturegen::XmlObject rendered{object.cls, object.id};
  for (const auto& [name, destination] : object.relationships)
    rendered.rel(name, destination);
  return rendered;
}

// An event file: the Event (folder, banks, mixer input), its MixerInput (output bus) and extras.
inline std::string event_xml(const std::string& id, const std::string& name, const std::string& bus,
                             const std::vector<XmlObject>& extra = {}) {
  std::vector<fixturegen::XmlObject> objects{
      fixturegen::XmlObject{"Event", id}
          .prop("name", name)
          .rel("folder", "{folder}")
          .rel("mixerInput", id + "-mi")
          .rel("banks", "{bank}"),
      fixturegen::XmlObject{"MixerInput", id + "-mi"}.rel("output", bus)};
  for (const XmlObject& object : extra)
    objects.push_back(rendered_object(object));
  return fixturegen::render_objects(objects, "Studio.02.02.00");
}

inline std::string object_file_xml(const std::string& cls, const std::string& id) {
  return fixturegen::render_objects({fixturegen::XmlObject{cls, id}}, "Studio.02.02.00");
}

struct Project {
  fs::path root;
  ProjectInventory inventory;

  void write(const std::string& relative, std::string_view bytes) const {
    tolvaric::testing::write_file(root / relative, bytes);
  }
  // A metadata object file named after its object.
  void object(const std::string& folder, const std::string& cls, const std::string& id) const {
    write("Metadata/" + folder + "/" + id + ".xml", object_file_xml(cls, id));
  }
  // An event record (and, when xml is not empty, its file).
  EventRecord& event(const std::string& path, const std::string& id, const std::string& xml = "") {
    EventRecord record;
    record.id = id;
    record.path = path;
    record.name = path.substr(path.rfind('/') + 1);
    record.file = "Metadata/Event/" + id + ".xml";
    record.soundSignature = "no_sound_modules";
    if (!xml.empty()) write(record.file, xml);
    auto [it, inserted] = inventory.events.insert_or_assign(path, record);
    return it.value();
  }
};

struct Pair {
  tolvaric::testing::TempDir dir;
  Project target;
  Project donor;
  Pair() {
    target.root = dir / "target";
    donor.root = dir / "donor";
    fs::create_directories(target.root / "Metadata" / "Event");
    fs::create_directories(donor.root / "Metadata" / "Event");
    target.inventory.label = "target";
    target.inventory.projectPath = path_to_string(target.root);
    donor.inventory.label = "donor";
    donor.inventory.projectPath = path_to_string(donor.root);
  }
};

}  // namespace tolvaric::fmod::plan_testing
