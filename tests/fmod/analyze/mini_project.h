#pragma once
// Small FMOD Studio metadata files written by hand, for tests that need one odd file to show a
// fault (two Event objects, a bank file without a Bank object, a folder cycle...).

#include "common/test_support.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod::mini {

inline std::string property(const std::string& name, const std::string& value) {
  return "\t\t<property name=\"" + name + "\">\n\t\t\t<value>" + value +
         "</value>\n\t\t</property>\n";
}

inline std::string relationship(const std::string& name, const std::vector<std::string>& ids) {
  std::string out = "\t\t<relationship name=\"" + name + "\">\n";
  for (const auto& id : ids)
    out += "\t\t\t<destination>" + id + "</destination>\n";
  return out + "\t\t</relationship>\n";
}

inline std::string object(const std::string& cls, const std::string& id, const std::string& body) {
  return "\t<object class=\"" + cls + "\" id=\"" + id + "\">\n" + body + "\t</object>\n";
}

inline std::string document(const std::string& objects) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<objects "
         "serializationModel=\"Studio.02.02.00\">\n" +
         objects + "</objects>\n";
}

struct EventFile {
  std::string id;
  std::string name;
  std::vector<std::string> folder;  // destinations of "folder"
  std::vector<std::string> banks;
  std::vector<std::vector<std::string>> singleSounds;  // each SingleSound's audioFile ids
  std::vector<std::string> programmerSounds;           // names ("" gives no name property)
  std::string extraObjects;
};

inline std::string event_xml(const EventFile& e) {
  std::string body = property("name", e.name);
  if (!e.folder.empty()) body += relationship("folder", e.folder);
  if (!e.banks.empty()) body += relationship("banks", e.banks);
  std::string objects = object("Event", e.id, body);
  int n = 0;
  for (const auto& refs : e.singleSounds) {
    objects +=
        object("SingleSound", e.id + "-ss" + std::to_string(n++), relationship("audioFile", refs));
  }
  for (const auto& name : e.programmerSounds) {
    objects += object("ProgrammerSound", e.id + "-ps" + std::to_string(n++),
                      name.empty() ? std::string() : property("name", name));
  }
  return document(objects + e.extraObjects);
}

inline void write_event(const std::filesystem::path& root, const EventFile& e,
                        std::string fileStem = {}) {
  if (fileStem.empty()) fileStem = e.id;
  testing::write_file(root / "Metadata" / "Event" / (fileStem + ".xml"), event_xml(e));
}

inline void write_folder(const std::filesystem::path& root, const std::string& cls,
                         const std::string& id, const std::string& name,
                         const std::string& parent = {}) {
  std::string body = name.empty() ? std::string() : property("name", name);
  if (!parent.empty()) body += relationship("folder", {parent});
  testing::write_file(root / "Metadata" / "EventFolder" / (id + ".xml"),
                      document(object(cls, id, body)));
}

inline void write_bank(const std::filesystem::path& root, const std::string& fileName,
                       const std::string& objects) {
  testing::write_file(root / "Metadata" / "Bank" / fileName, document(objects));
}

inline std::string audio_table(const std::string& id, const std::string& source,
                               const std::string& includeSub = "true") {
  return object(
      "AudioTable", id,
      property("sourceDirectory", source) + property("includeSubDirectories", includeSub));
}

inline void write_audio_file(const std::filesystem::path& root, const std::string& id,
                             const std::string& assetPath) {
  testing::write_file(root / "Metadata" / "AudioFile" / (id + ".xml"),
                      document(object("AudioFile", id, property("assetPath", assetPath))));
}

// The smallest folder the reader accepts: Metadata/Event exists.
inline void make_project(const std::filesystem::path& root) {
  std::filesystem::create_directories(root / "Metadata" / "Event");
}

}  // namespace tolvaric::fmod::mini
