#pragma once
// Small FMOD Studio project folders shaped like the ones FMOD Studio saves (one XML file per
// event holding its timeline, tracks and sounds; AudioFile objects in their own files), and an
// FMOD Studio installation tree holding the stand-in command-line tool.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"

namespace tolvaric::testing {

class CheckProject {
 public:
  // Writes the .fspro file (under the given name) and a Readme naming the FMOD Studio version
  // (none when empty).
  CheckProject(std::filesystem::path dir, const std::string& version,
               const std::string& projectFileName = "Check.fspro");

  const std::filesystem::path& dir() const { return dir_; }

  // An AudioFile object with this asset path; the asset file is written too when it should exist.
  std::string audio_file(const std::string& assetPath, bool assetExists);
  // A mixer group (a bus), which is not an event.
  std::string bus(const std::string& name);

  // One event file being put together.
  class Event {
   public:
    // A single sound playing the audio file, or without one for an empty id.
    std::string single(const std::string& audioFileId);
    // A multi sound holding the given sounds.
    std::string multi(const std::vector<std::string>& sounds);
    void timeline(const std::vector<std::string>& modules) { timeline_ = modules; }
    void master(const std::vector<std::string>& modules) { master_ = modules; }
    void group_track(const std::vector<std::string>& modules) { tracks_.push_back(modules); }
    // Writes the event's file; returns the event's id.
    std::string write();

   private:
    friend class CheckProject;
    Event(CheckProject& project, std::string name) : project_(project), name_(std::move(name)) {}
    CheckProject& project_;
    std::string name_;
    std::vector<fixturegen::XmlObject> objects_;
    std::vector<std::string> timeline_;
    std::vector<std::string> master_;
    std::vector<std::vector<std::string>> tracks_;
  };
  Event event(const std::string& name) { return Event(*this, name); }

  std::string new_id();

 private:
  std::filesystem::path dir_;
  int next_id_ = 1;
};

// <root>/FMOD SoundSystem/FMOD Studio <version>/fmodstudiocl.exe, pointing at the given tool, with
// ProgramFiles naming the root, ProgramFiles(x86) unset and TMPDIR a private folder for the run's
// temporary folders, for the life of the object.
class StudioInstallation {
 public:
  explicit StudioInstallation(const std::string& version = "2.02.21",
                              const std::optional<std::filesystem::path>& tool = std::nullopt);

  const std::filesystem::path& exe() const { return exe_; }
  const std::filesystem::path& temp() const { return temp_; }
  std::filesystem::path work(const std::string& name) const { return root_ / "work" / name; }
  // Folders of check runs left in the temporary folder.
  std::vector<std::string> leftover_check_folders() const;

 private:
  TempDir root_;
  std::filesystem::path exe_;
  std::filesystem::path temp_;
  ScopedEnv program_files_;
  ScopedEnv program_files_x86_;
  ScopedEnv tmpdir_;
};

// The stand-in tool in the source tree.
std::filesystem::path studio_stand_in_tool();

}  // namespace tolvaric::testing
