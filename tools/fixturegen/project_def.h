#pragma once
// What a generated FMOD Studio project holds, as plain values a test can build in a few lines
// (directly or through ProjectBuilder) and edit before writing. Every object becomes one metadata
// file named as FMOD Studio names it; ids are GUID texts.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fixturegen/random.h"
#include "fixturegen/xml_writer.h"

namespace tolvaric::fixturegen {

inline constexpr const char* kDefaultModel = "Studio.02.02.00";

struct FolderDef {
  std::string id{};
  std::string name{};
  std::string parent_id{};  // empty: the master event folder
};

struct AudioTableDef {
  std::string id{};
  std::string source_directory{};  // as written in the Bank file, relative to the project folder
  bool include_sub_directories = true;
};

struct BankDef {
  std::string id{};
  std::string name{};
  bool master = false;
  std::vector<AudioTableDef> audio_tables{};
  std::uint32_t revision = 0;
};

struct AudioFileDef {
  std::string id{};
  std::string asset_path{};  // below Assets/, "/" separated (FMOD Studio's own form)
  double length_s = 1.0;
  int channels = 1;
  int frequency_khz = 48;
  bool streaming = false;
  std::uint32_t revision = 0;
};

struct EventDef {
  std::string id{};
  std::string name{};
  // An EventFolder id, a parent event's id (a nested event), or empty: the master folder.
  std::string folder_id{};
  std::vector<std::string> bank_ids{};
  std::vector<std::string> audio_file_ids{};   // one SingleSound each
  bool multi_sound = true;                     // two or more SingleSounds share one MultiSound
  std::vector<std::string> programmer_keys{};  // one ProgrammerSound each; "" gives an unnamed one
  std::vector<std::string> event_sound_ids{};  // EventSound instruments playing these events
  int empty_multi_sounds = 0;                  // MultiSound instruments without content
  std::string output_bus_id{};                 // empty: the master bus
  std::vector<std::string> effect_preset_ids{};     // ProxyEffects on the event's master bus
  std::vector<std::string> automator_ids{};         // automation tracks driving preset automators
  std::vector<std::string> parameter_preset_ids{};  // parameters of the event
  int filler_effects = 0;      // extra effects on the event bus; brings files to realistic sizes
  std::uint32_t revision = 0;  // any change gives other bytes, as a save of an edited event does
};

struct BusDef {
  std::string id{};
  std::string name{};
  std::string output_id{};  // empty: the master bus
  bool is_return = false;
  std::uint32_t revision = 0;
};

struct VcaDef {
  std::string id{};
  std::string name{};
  std::uint32_t revision = 0;
};

struct SnapshotDef {
  std::string id{};
  std::string name{};
  std::vector<std::string> bus_ids{};
  std::uint32_t revision = 0;
};

struct EffectPresetDef {
  std::string id{};
  std::string name{};
  std::string effect_id{};
  std::string automator_id{};  // empty: the preset's effect has no automation
  std::uint32_t revision = 0;
};

struct ParameterPresetDef {
  std::string id{};
  std::string name{};
  std::string parameter_id{};  // the GameParameter inside the preset file (not the file's name)
  std::uint32_t revision = 0;
};

// A file outside the metadata whose bytes only need a size and a version (audio assets,
// AudioTable source files, cache entries). Content is pseudo-random from the project seed, the
// path and the revision; ".wav" files start with a RIFF header.
struct DataFileDef {
  std::string path{};  // relative to the project folder, "/" separated
  std::uint64_t size = 0;
  std::uint32_t revision = 0;
};

// A file written exactly as given (Readme, odd files a test needs).
struct RawFileDef {
  std::string path{};
  std::string bytes{};
};

// The fixed objects every project has; their ids derive from the seed so that two projects made
// from one base share them, as versions of one real project do.
struct RootIds {
  std::string master_event_folder{}, master_bank_folder{}, master_asset_folder{};
  std::string master_effect_preset_folder{}, master_parameter_preset_folder{};
  std::string master_sandbox_folder{}, master_tag_folder{}, profiler_folder{};
  std::string mixer{}, master_bus{}, snapshot_list{}, platform{}, workspace{}, encoding_setting{},
      mixer_view{};
  std::string master_bank{};
};

struct ProjectDef {
  std::uint64_t seed = 1;
  std::string name = "Game";  // the .fspro file name
  std::string model = kDefaultModel;
  RootIds roots{};

  std::vector<FolderDef> folders{};
  std::vector<BankDef> banks{};
  std::vector<AudioFileDef> audio_files{};
  std::vector<EventDef> events{};
  std::vector<BusDef> buses{};
  std::vector<VcaDef> vcas{};
  std::vector<SnapshotDef> snapshots{};
  std::vector<EffectPresetDef> effect_presets{};
  std::vector<ParameterPresetDef> parameter_presets{};
  std::vector<DataFileDef> data_files{};
  std::vector<RawFileDef> raw_files{};

  // Edits of the fixed top-level files (Mixer.xml, Workspace.xml), as a user's save makes them.
  std::uint32_t mixer_revision = 0;
  std::uint32_t workspace_revision = 0;

  // One level of indentation of every metadata file (older FMOD Studio versions saved projects
  // with four spaces).
  std::string indent = "\t";
  // Line-end and byte-order-mark style per metadata file, by relative path (indentation from
  // indent above unless the file's style sets another).
  std::map<std::string, TextStyle> styles;

  EventDef* find_event(const std::string& id);
  const EventDef* find_event(const std::string& id) const;
  FolderDef* find_folder(const std::string& id);
  AudioFileDef* find_audio_file(const std::string& id);
  BankDef* find_bank(const std::string& id);
  DataFileDef* find_data_file(const std::string& path);
  BusDef* find_bus(const std::string& id);
  VcaDef* find_vca(const std::string& id);
  // The event path as the engine reads it: the folder names and the event name as written in the
  // files (escaped, so "Tom & Jerry" reads "Tom &amp; Jerry"), joined with "/".
  std::string event_path(const EventDef& event) const;
};

// The relative path of each object's file, as FMOD Studio names it.
std::string event_file_path(const std::string& id);
std::string audio_file_file_path(const std::string& id);

// A GUID text derived from the seed and a label: stable across projects built from one seed.
std::string derived_guid(std::uint64_t seed, std::string_view label);

// The fixed ids of a project with this seed.
RootIds make_root_ids(std::uint64_t seed);

// Builds a ProjectDef step by step; every method returns the new object's id.
class ProjectBuilder {
 public:
  explicit ProjectBuilder(std::uint64_t seed, std::string name = "Game");
  // Continues an existing def; ids come from a separate stream so that two builders working on
  // copies of one base (the game's update and the user's edits) never hand out the same id.
  ProjectBuilder(ProjectDef def, std::string_view id_stream);

  std::string new_id() { return guids_.next(); }

  std::string folder(std::string name, std::string parent_id = {});
  // Creates the missing folders of a "A/B/C" path and returns the id of the last one.
  std::string folder_path(std::string_view path);
  std::string bank(std::string name);
  std::string audio_table(const std::string& bank_id, std::string source_directory,
                          bool include_sub_directories = true);
  // An AudioFile object plus its asset file Assets/<asset_path> of the given size.
  std::string audio_file(std::string asset_path, std::uint64_t asset_bytes = 2048);
  // An AudioFile object only (no asset file).
  std::string audio_file_metadata(std::string asset_path);
  std::string event(std::string name, std::string folder_id, EventDef details = {});
  std::string bus(std::string name, std::string output_id = {});
  std::string return_bus(std::string name, std::string output_id = {});
  std::string vca(std::string name);
  std::string snapshot(std::string name, std::vector<std::string> bus_ids);
  // Returns the preset id; with automation the automator id is in the def's entry.
  std::string effect_preset(std::string name, bool with_automator = false);
  std::string parameter_preset(std::string name);
  void data_file(std::string path, std::uint64_t size);
  void cache_entry(std::string name);  // an entry of .cache/ (for example "{id}.pdc")
  void raw_file(std::string path, std::string bytes);
  void style(const std::string& relative_path, TextStyle style);

  ProjectDef& def() { return def_; }
  ProjectDef take() { return std::move(def_); }

 private:
  ProjectDef def_;
  GuidSource guids_;
  std::map<std::string, std::string> folder_ids_by_path_;
};

}  // namespace tolvaric::fixturegen
