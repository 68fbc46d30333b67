/*
 * Builds the folders the check tests run on: a project with its metadata files, and an
 * installation tree with a linked tool. Audio files and buses are written at once, whereas an
 * Event collects its sounds and tracks in memory until write() puts them into one file. The ids
 * returned along the way are what tie the objects together, and all of them come from the
 * project's single counter.
 */
#include "fmod/studio_check/check_project.h"

#include <cstdio>

#include "fixturegen/xml_writer.h"
#include "fmod/studio_check/check_run.h"

namespace tolvaric::testing {

namespace fs = std::filesystem;

namespace {

using fixturegen::XmlObject;

std::string file_xml(const std::vector<XmlObject>& objects) {
  return fixturegen::render_objects(objects, "Studio.02.02.00");
}

}  // namespace

CheckProject::CheckProject(fs::path dir, const std::string& version,
                           const std::string& projectFileName)
    : dir_(std::move(dir)) {
  // The Project object takes the first id, so objects added later start at number 2.
  write_file(dir_ / projectFileName, file_xml({XmlObject{"Project", new_id()}}));
  fs::create_directories(dir_ / "Assets");
  fs::create_directories(dir_ / "Metadata");
  if (!version.empty()) {
    write_file(dir_ / "Readme.md",
               "# Check project\n\nActual Fmod Studio version - " + version + "\n");
  }
}

std::string CheckProject::new_id() {
  // An id is 38 characters with its braces, 39 with the terminator, so it fits. The counter is
  // printed in hex, making the first id {5ca1ab1e-0000-4000-8000-000000000001}. Ids repeat from
  // run to run and are unique only within one CheckProject.
  char text[40];
  std::snprintf(text, sizeof text, "{%08x-0000-4000-8000-%012x}", 0x5ca1ab1e, next_id_++);
  return text;
}

std::string CheckProject::audio_file(const std::string& assetPath, bool assetExists) {
  std::string id = new_id();
  write_file(dir_ / "Metadata" / "AudioFile" / (id + ".xml"),
             file_xml({XmlObject{"AudioFile", id}.prop("assetPath", assetPath)}));
  // The path must be relative, since joining an absolute one would replace the Assets folder. The
  // file is empty; only its existence matters here.
  if (assetExists) write_file(dir_ / "Assets" / assetPath, "");
  return id;
}

std::string CheckProject::bus(const std::string& name) {
  std::string id = new_id();
  write_file(dir_ / "Metadata" / "Group" / (id + ".xml"),
             file_xml({XmlObject{"MixerGroup", id}.prop("name", name)}));
  return id;
}

// The sound is only stored in the event. The returned id has to be passed to timeline, master,
// group_track or multi for something to refer to it.
std::string CheckProject::Event::single(const std::string& audioFileId) {
  std::string id = project_.new_id();
  objects_.push_back(XmlObject{"SingleSound", id}.rel("audioFile", audioFileId));
  return id;
}

std::string CheckProject::Event::multi(const std::vector<std::string>& sounds) {
  std::string id = project_.new_id();
  objects_.push_back(XmlObject{"MultiSound", id}.rel("sounds", sounds));
  return id;
}

// Ids are drawn before any object is built, because the Event object comes first and refers to
// tracks and a timeline that follow it. The collected sounds are not cleared, so a second call
// would write another event that repeats them.
std::string CheckProject::Event::write() {
  std::string id = project_.new_id();
  std::string timeline_id = project_.new_id();
  std::string master_id = project_.new_id();
  std::vector<std::string> track_ids;
  std::vector<XmlObject> tracks;
  // Each group_track call becomes one GroupTrack, and track_ids keeps the same order as tracks.
  for (const auto& modules : tracks_) {
    track_ids.push_back(project_.new_id());
    tracks.push_back(XmlObject{"GroupTrack", track_ids.back()}.rel("modules", modules));
  }
  std::vector<XmlObject> objects{XmlObject{"Event", id}
                                     .prop("name", name_)
                                     .rel("masterTrack", master_id)
                                     .rel("groupTracks", track_ids)
                                     .rel("timeline", timeline_id),
                                 XmlObject{"MasterTrack", master_id}.rel("modules", master_)};
  objects.insert(objects.end(), tracks.begin(), tracks.end());
  objects.push_back(XmlObject{"Timeline", timeline_id}.rel("modules", timeline_));
  objects.insert(objects.end(), objects_.begin(), objects_.end());
  write_file(project_.dir() / "Metadata" / "Event" / (id + ".xml"), file_xml(objects));
  return id;
}

// Members are initialised in the order the class declares them: exe_ and temp_ need root_, and
// tmpdir_ needs temp_, so reordering the declarations would break this.
StudioInstallation::StudioInstallation(const std::string& version,
                                       const std::optional<fs::path>& tool)
    : exe_(root_ / "pf" / "FMOD SoundSystem" / ("FMOD Studio " + version) / "fmodstudiocl.exe"),
      temp_(root_ / "tmp"),
      program_files_("ProgramFiles", (root_ / "pf").string()),
      program_files_x86_("ProgramFiles(x86)", std::nullopt),
      tmpdir_("TMPDIR", temp_.string()) {
  fs::create_directories(exe_.parent_path());
  fs::create_directories(temp_);
  // The parent folder must exist by now. The link itself can be made even if the tool it points at
  // does not exist.
  fs::create_symlink(tool.value_or(studio_stand_in_tool()), exe_);
}

std::vector<std::string> StudioInstallation::leftover_check_folders() const {
  std::vector<std::string> found;
  std::error_code ec;
  // With the error code, a temporary folder that cannot be opened gives an empty list instead of
  // an exception, so it looks the same as no leftovers. The order of the names is unspecified.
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
