#include "fmod/studio_check/check_project.h"

#include <cstdio>

#include "fmod/studio_check/check_run.h"

namespace tolvaric::testing {

namespace fs = std::filesystem;

namespace {

std::string object_xml(const std::string& cls, const std::string& id, const std::string& body) {
  if (body.empty()) return "\t<object class=\"" + cls + "\" id=\"" + id + "\" />\n";
  return "\t<object class=\"" + cls + "\" id=\"" + id + "\">\n" + body + "\t</object>\n";
}

std::string property_xml(const std::string& name, const std::string& value) {
  return "\t\t<property name=\"" + name + "\">\n\t\t\t<value>" + value +
         "</value>\n\t\t</property>\n";
}

std::string relationship_xml(const std::string& name, const std::vector<std::string>& ids) {
  if (ids.empty()) return "";
  std::string out = "\t\t<relationship name=\"" + name + "\">\n";
  for (const std::string& id : ids)
    out += "\t\t\t<destination>" + id + "</destination>\n";
  return out + "\t\t</relationship>\n";
}

std::string file_xml(const std::string& objects) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<objects serializationModel=\"Studio.02.02.00\">\n" +
         objects + "</objects>\n";
}

}  // namespace

CheckProject::CheckProject(fs::path dir, const std::string& version,
                           const std::string& projectFileName)
    : dir_(std::move(dir)) {
  write_file(dir_ / projectFileName, file_xml(object_xml("Project", new_id(), "")));
  fs::create_directories(dir_ / "Assets");
  fs::create_directories(dir_ / "Metadata");
  if (!version.empty()) {
    write_file(dir_ / "Readme.md",
               "# Check project\n\nActual Fmod Studio version - " + version + "\n");
  }
}

std::string CheckProject::new_id() {
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-0000-4000-8000-%012x}", 0x5ca1ab1e, next_id_++);
  return text;
}

std::string CheckProject::audio_file(const std::string& assetPath, bool assetExists) {
  std::string id = new_id();
  write_file(dir_ / "Metadata" / "AudioFile" / (id + ".xml"),
             file_xml(object_xml("AudioFile", id, property_xml("assetPath", assetPath))));
  if (assetExists) write_file(dir_ / "Assets" / assetPath, "");
  return id;
}

std::string CheckProject::bus(const std::string& name) {
  std::string id = new_id();
  write_file(dir_ / "Metadata" / "Group" / (id + ".xml"),
             file_xml(object_xml("MixerGroup", id, property_xml("name", name))));
  return id;
}

std::string CheckProject::Event::single(const std::string& audioFileId) {
  std::string id = project_.new_id();
  objects_ += object_xml("SingleSound", id,
                         audioFileId.empty() ? "" : relationship_xml("audioFile", {audioFileId}));
  return id;
}

std::string CheckProject::Event::multi(const std::vector<std::string>& sounds) {
  std::string id = project_.new_id();
  objects_ += object_xml("MultiSound", id, relationship_xml("sounds", sounds));
  return id;
}

std::string CheckProject::Event::write() {
  std::string id = project_.new_id();
  std::string timeline_id = project_.new_id();
  std::string master_id = project_.new_id();
  std::vector<std::string> track_ids;
  std::string tracks;
  for (const auto& modules : tracks_) {
    track_ids.push_back(project_.new_id());
    tracks += object_xml("GroupTrack", track_ids.back(), relationship_xml("modules", modules));
  }
  std::string event_body =
      property_xml("name", name_) + relationship_xml("masterTrack", {master_id}) +
      relationship_xml("groupTracks", track_ids) + relationship_xml("timeline", {timeline_id});
  std::string objects =
      object_xml("Event", id, event_body) +
      object_xml("MasterTrack", master_id, relationship_xml("modules", master_)) + tracks +
      object_xml("Timeline", timeline_id, relationship_xml("modules", timeline_)) + objects_;
  write_file(project_.dir() / "Metadata" / "Event" / (id + ".xml"), file_xml(objects));
  return id;
}

StudioInstallation::StudioInstallation(const std::string& version,
                                       const std::optional<fs::path>& tool)
    : exe_(root_ / "pf" / "FMOD SoundSystem" / ("FMOD Studio " + version) / "fmodstudiocl.exe"),
      temp_(root_ / "tmp"),
      program_files_("ProgramFiles", (root_ / "pf").string()),
      program_files_x86_("ProgramFiles(x86)", std::nullopt),
      tmpdir_("TMPDIR", temp_.string()) {
  fs::create_directories(exe_.parent_path());
  fs::create_directories(temp_);
  fs::create_symlink(tool.value_or(studio_stand_in_tool()), exe_);
}

std::vector<std::string> StudioInstallation::leftover_check_folders() const {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(temp_, ec)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(fmod::CHECK_TEMP_PREFIX)) found.push_back(name);
  }
  return found;
}

fs::path studio_stand_in_tool() {
  return fs::path(TOLVARIC_SOURCE_DIR) / "tools" / "fmodstudiocl" / "fmodstudiocl.js";
}

}  // namespace tolvaric::testing
