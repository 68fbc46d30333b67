#pragma once
// Small FMOD Studio metadata files, rendered by the fixture generator's writer, for tests that need
// one odd file to show a fault (two Event objects, a bank file without a Bank object, a folder
// cycle...).

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod::mini {

using Object = fixturegen::XmlObject;

inline std::string document(const std::vector<Object>& objects) {
  return fixturegen::render_objects(objects, "Studio.02.02.00");
}

struct EventFile {
  std::string id;
  std::string name;
  std::vector<std::string> folder;  // destinations of "folder"
  std::vector<std::string> banks;
  std::vector<std::vector<std::string>> singleSounds;  // each SingleSound's audioFile ids
  std::vector<std::string> programmerSounds;           // names ("" gives no name property)
  std::vector<Object> extraObjects{};
};

inline std::string event_xml(const EventFile& e) {
  std::vector<Object> objects{
      Object{"Event", e.id}.prop("name", e.name).rel("folder", e.folder).rel("banks", e.banks)};
  int n = 0;
  for (const auto& refs : e.singleSounds) {
    objects.push_back(
        Object{"SingleSound", e.id + "-ss" + std::to_string(n++)}.rel("audioFile", refs));
  }
  for (const auto& name : e.programmerSounds) {
    Object sound{"ProgrammerSound", e.id + "-ps" + std::to_string(n++)};
    if (!name.empty()) sound.prop("name", name);
    objects.push_back(std::move(sound));
  }
  objects.insert(objects.end(), e.extraObjects.begin(), e.extraObjects.end());
  return document(objects);
}

inline void write_event(const std::filesystem::path& root, const EventFile& e,
                        std::string fileStem = {}) {
  if (fileStem.empty()) fileStem = e.id;
  testing::write_file(root / "Metadata" / "Event" / (fileStem + ".xml"), event_xml(e));
}

inline void write_folder(const std::filesystem::path& root, const std::string& cls,
                         const std::string& id, const std::string& name,
                         const std::string& parent = {}) {
  Object folder{cls, id};
  if (!name.empty()) folder.prop("name", name);
  folder.rel("folder", parent);
  testing::write_file(root / "Metadata" / "EventFolder" / (id + ".xml"), document({folder}));
}

inline void write_bank(const std::filesystem::path& root, const std::string& fileName,
                       const std::vector<Object>& objects) {
  testing::write_file(root / "Metadata" / "Bank" / fileName, document(objects));
}

inline Object audio_table(const std::string& id, const std::string& source,
                          const std::string& includeSub = "true") {
  return Object{"AudioTable", id}
      .prop("sourceDirectory", source)
      .prop("includeSubDirectories", includeSub);
}

inline void write_audio_file(const std::filesystem::path& root, const std::string& id,
                             const std::string& assetPath) {
  testing::write_file(root / "Metadata" / "AudioFile" / (id + ".xml"),
                      document({Object{"AudioFile", id}.prop("assetPath", assetPath)}));
}

// The smallest folder the reader accepts: Metadata/Event exists.
inline void make_project(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "Metadata" / "Event");
}

}  // namespace tolvaric::fmod::mini
