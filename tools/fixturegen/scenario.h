#pragma once
// Scenario pairs: the game's new project (target) and a user's mod (donor) built from an earlier
// version of the same project, written with the file times that the date baseline needs, plus
// what the generator intends the engine to find in them. The pair exercises the rules of the
// analysis, the comparison and the plan: unchanged, changed and one-sided events, a path under
// another GUID, nested and referenced events, direct audio in every state of health, the cache,
// ProgrammerSounds with AudioTables (inside and outside Assets), the user's buses, VCAs, snapshots
// and presets, automation of a preset, CRLF and byte-order-mark files, non-ASCII names and names
// full of pattern characters.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixturegen/project_def.h"
#include "fixturegen/project_writer.h"
#include "support/json_fwd.h"

namespace tolvaric::fixturegen {

struct ScenarioOptions {
  // Ordinary events (one or two SingleSounds each) that bring the donor above the analysis's
  // minimum number of dated files; the base moment must hold at least 60% of them.
  int filler_events = 140;
  std::int64_t base_time_ms = kDefaultBaseTimeMs;
  std::int64_t user_edit_delay_ms = 3 * kDayMs;  // first user edit, after the base moment
  std::int64_t target_delay_ms = 30 * kDayMs;    // the new project's checkout
  // Above 0: the donor's base files are spread over this span (a slow copy), so the baseline is
  // the run of times rather than one second.
  std::int64_t base_spread_ms = 0;
  // One level of indentation of every metadata file of the three projects.
  std::string indent = "\t";
};

struct ExpectedComparison {
  std::string path{};
  std::string strategy{};
  std::string risk{};
  std::vector<std::string> risk_reasons;
};

struct ExpectedChangedObject {
  std::string relative_path{};
  std::string folder{};
};

struct ExpectedTableFile {
  std::string key{}, file{}, source_directory{}, bank{}, bank_id{};
};

// What one written project holds.
struct ProjectIntent {
  std::filesystem::path root;
  std::vector<std::string> event_paths;  // every event path, byte order
  std::map<std::string, std::string> event_id_by_path;
  std::size_t event_files = 0;       // files of Metadata/Event (each holds one Event)
  std::size_t audio_file_files = 0;  // files of Metadata/AudioFile
  std::size_t asset_files = 0;       // files below Assets/
  std::size_t bank_count = 0;        // Bank files
  std::size_t audio_table_count = 0;
  std::size_t event_folder_count = 0;  // EventFolder files, the master folder included
  std::size_t cache_pdc_count = 0;
  std::uint64_t asset_bytes = 0;
  std::map<std::string, std::int64_t> file_times_ms;  // relative path: time given
};

struct ScenarioPair {
  ProjectIntent target;
  ProjectIntent donor;
  std::int64_t base_time_ms = 0;
  std::int64_t user_time_ms = 0;  // the earliest user edit
  std::int64_t target_time_ms = 0;

  // The donor's expected date baseline.
  double baseline_time_ms = 0;
  double baseline_span_ms = 0;
  double baseline_share = 0;
  std::uint64_t baseline_sample_size = 0;

  std::vector<std::string> common_event_paths;  // byte order
  std::vector<std::string> target_only_event_paths;
  std::vector<std::string> donor_only_event_paths;

  // The user's edits: every donor file written after the base moment (relative paths, byte
  // order), and what the user-changes step should make of them.
  std::vector<std::string> user_files;
  std::vector<std::string> user_changed_event_ids;       // byte order
  std::vector<std::string> user_changed_event_paths;     // byte order
  std::vector<std::string> user_changed_audio_file_ids;  // AudioFile metadata files, byte order
  // AudioFiles used by donor events whose asset the user replaced without touching the metadata.
  std::vector<std::string> user_replaced_asset_audio_file_ids;
  std::vector<std::string> user_changed_asset_keys;  // lower-case paths below Assets/, byte order
  std::vector<ExpectedChangedObject> user_changed_objects;  // byte order of the path
  std::vector<std::pair<std::string, std::uint64_t>> user_changed_other_metadata;
  std::vector<ExpectedTableFile> user_changed_table_files;  // by file, then bank id

  // Named cases: what each designed event or object is for, mapped to its event path (or to the
  // relative path of an object file).
  std::map<std::string, std::string> cases;
  // Named object files of the designed cases (user-made and edited objects, base objects the
  // game dropped), mapped to their relative path in the project that holds them.
  std::map<std::string, std::string> object_cases;
  // The comparison each designed common event was built to produce.
  std::vector<ExpectedComparison> comparisons;

  Json to_json() const;
};

// The three versions of the project the pair is made from, before anything is written.
struct ScenarioDefs {
  ProjectDef base;
  ProjectDef target;
  ProjectDef donor;
};
ScenarioDefs make_scenario_defs(std::uint64_t seed, const ScenarioOptions& options = {});

// Writes folder/target, folder/donor and folder/scenario.json. folder must be absent or empty.
std::expected<ScenarioPair, std::string> make_scenario_pair(const std::filesystem::path& folder,
                                                            std::uint64_t seed,
                                                            const ScenarioOptions& options = {});

// The same for defs a test edited after make_scenario_defs (an extra case on either side). The
// donor files whose bytes differ from the base version get the user's times; the named cases and
// expected comparisons describe the unedited scenario.
std::expected<ScenarioPair, std::string> write_scenario_pair(const std::filesystem::path& folder,
                                                             const ScenarioDefs& defs,
                                                             const ScenarioOptions& options = {});

}  // namespace tolvaric::fixturegen
