/*
 * Writes a pair of related projects to disk and works out, from the same definitions, what an
 * analysis of them should find. The base and donor definitions are rendered in memory, and a donor
 * file that is absent from the base or has other bytes counts as a user edit. That list of user
 * files then drives everything after it: the file times given to the donor, the expected date
 * baseline and the expected change lists. Named cases and comparisons are fixed tables beside
 * these computed results. The whole result is returned and also saved as scenario.json next to the
 * two project folders.
 */
#include "fixturegen/scenario.h"
#include "support/json.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>

#include "fixturegen/project_render.h"

namespace tolvaric::fixturegen {

namespace fs = std::filesystem;

namespace {

// Changes only the bytes A to Z, whatever the locale, so the bytes of a non-ASCII UTF-8 name pass
// through as they are.
std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// substr shortens its count to what is there, so a string shorter than the prefix compares unequal
// instead of reading past its end.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Entries are lower case and keep their dot, because is_audio compares them with the result of
// extension_lower.
constexpr std::array<std::string_view, 7> kAudioExtensions{".wav", ".wave", ".flac", ".aiff",
                                                           ".aif", ".ogg",  ".mp3"};

// Looks at the last path component only, so a dot in a folder name is not taken for an extension:
// "Assets/v1.2/Shot.WAV" gives ".wav" and "Assets/v1.2/Shot" gives an empty string. A name whose
// only dot comes first also has no extension. Both slash directions separate components.
std::string extension_lower(std::string_view rel) {
  auto slash = rel.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower_ascii(std::string(last.substr(dot)));
}

// A file without an extension yields an empty string, which is not in the list, so it is not
// audio.
bool is_audio(std::string_view rel) {
  std::string ext = extension_lower(rel);
  return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) != kAudioExtensions.end();
}

// The files whose times the date baseline is computed from.
bool is_time_sample(std::string_view path) {
  // write_scenario_pair uses this test twice, to spread the donor's times and to compute the
  // expected baseline. Both uses must agree on the set, or the expected values would not describe
  // the times written.
  return starts_with(path, "Metadata/Event/") || starts_with(path, "Metadata/AudioFile/") ||
         starts_with(path, "Assets/");
}

}  // namespace

namespace {

// Takes the counts from the definition and the root and times from the finished write, so it can
// run only after write_project has succeeded.
ProjectIntent describe(const ProjectDef& def, const WrittenProject& written) {
  ProjectIntent p;
  p.root = written.root;
  for (const auto& e : def.events) {
    std::string path = def.event_path(e);
    p.event_paths.push_back(path);
    p.event_id_by_path[path] = e.id;
  }
  // The sorted order carries over to the common and one-sided path lists, which are filled by
  // walking this vector.
  std::sort(p.event_paths.begin(), p.event_paths.end());
  p.event_files = def.events.size();
  p.audio_file_files = def.audio_files.size();
  p.bank_count = def.banks.size();
  for (const auto& b : def.banks)
    p.audio_table_count += b.audio_tables.size();
  // The master folder is not among def.folders, so it is added here: 12 listed folders give a
  // count of 13.
  p.event_folder_count = def.folders.size() + 1;
  // A set of names without extension, so entries that differ only in the case of the extension
  // count once: "a.pdc" and "a.PDC" are one.
  std::set<std::string> pdc;
  for (const auto& f : def.data_files) {
    if (starts_with(f.path, "Assets/")) {
      ++p.asset_files;
      p.asset_bytes += f.size;
    } else if (starts_with(f.path, ".cache/")) {
      // Drops the 7 characters of ".cache/". Any subfolder stays in the name, so equal file names
      // in different subfolders remain distinct.
      std::string name = f.path.substr(7);
      // The length test keeps the substr offset from going below zero and leaves out a file called
      // just ".pdc".
      if (name.size() > 4 && lower_ascii(name.substr(name.size() - 4)) == ".pdc") {
        pdc.insert(name.substr(0, name.rfind('.')));
      }
    }
  }
  p.cache_pdc_count = pdc.size();
  p.file_times_ms = written.times_ms;
  return p;
}

// Starts from an explicit array so that an empty list is written as [] and not as null.
Json string_list(const std::vector<std::string>& items) {
  Json a = Json::array();
  for (const auto& s : items)
    a.push_back(s);
  return a;
}

Json intent_json(const ProjectIntent& p) {
  Json j;
  j["root"] = p.root.string();
  j["eventPaths"] = string_list(p.event_paths);
  // An explicit object for the same reason: a project without events still gets {} here.
  Json ids = Json::object();
  for (const auto& [path, id] : p.event_id_by_path)
    ids[path] = id;
  j["eventIdByPath"] = ids;
  j["eventFiles"] = p.event_files;
  j["audioFileFiles"] = p.audio_file_files;
  j["assetFiles"] = p.asset_files;
  j["assetBytes"] = p.asset_bytes;
  j["bankCount"] = p.bank_count;
  j["audioTableCount"] = p.audio_table_count;
  j["eventFolderCount"] = p.event_folder_count;
  j["cachePdcCount"] = p.cache_pdc_count;
  Json times = Json::object();
  for (const auto& [path, ms] : p.file_times_ms)
    times[path] = ms;
  j["fileTimesMs"] = times;
  return j;
}

}  // namespace

// Builds the content of scenario.json. The user's edits are grouped under "userChanges", and each
// project's own facts under "target" and "donor", so a key renamed here changes what readers of
// that file must look for.
Json ScenarioPair::to_json() const {
  Json j;
  j["baseTimeMs"] = base_time_ms;
  j["userTimeMs"] = user_time_ms;
  j["targetTimeMs"] = target_time_ms;
  j["baseline"] = Json{{"timeMs", baseline_time_ms},
                       {"share", baseline_share},
                       {"sampleSize", baseline_sample_size},
                       {"spanMs", baseline_span_ms}};
  j["commonEventPaths"] = string_list(common_event_paths);
  j["targetOnlyEventPaths"] = string_list(target_only_event_paths);
  j["donorOnlyEventPaths"] = string_list(donor_only_event_paths);
  Json user;
  user["files"] = string_list(user_files);
  user["eventIds"] = string_list(user_changed_event_ids);
  user["eventPaths"] = string_list(user_changed_event_paths);
  user["audioFileIds"] = string_list(user_changed_audio_file_ids);
  user["replacedAssetAudioFileIds"] = string_list(user_replaced_asset_audio_file_ids);
  user["assetKeys"] = string_list(user_changed_asset_keys);
  Json objects = Json::array();
  for (const auto& o : user_changed_objects) {
    objects.push_back(Json{{"relativePath", o.relative_path}, {"folder", o.folder}});
  }
  user["objects"] = objects;
  // The ordered list of pairs becomes an object keyed by folder name. Folder names do not repeat
  // in it, because each comes from one entry of kOther.
  Json other = Json::object();
  for (const auto& [folder, count] : user_changed_other_metadata)
    other[folder] = count;
  user["otherMetadata"] = other;
  Json tables = Json::array();
  for (const auto& t : user_changed_table_files) {
    tables.push_back(Json{{"key", t.key},
                          {"file", t.file},
                          {"sourceDirectory", t.source_directory},
                          {"bank", t.bank},
                          {"bankId", t.bank_id}});
  }
  user["tableFiles"] = tables;
  j["userChanges"] = user;
  Json cases_json = Json::object();
  for (const auto& [name, path] : cases)
    cases_json[name] = path;
  j["cases"] = cases_json;
  Json comps = Json::array();
  for (const auto& c : comparisons) {
    comps.push_back(Json{{"path", c.path},
                         {"strategy", c.strategy},
                         {"risk", c.risk},
                         {"riskReasons", string_list(c.risk_reasons)}});
  }
  j["comparisons"] = comps;
  Json object_json = Json::object();
  for (const auto& [name, path] : object_cases)
    object_json[name] = path;
  j["objectCases"] = object_json;
  j["target"] = intent_json(target);
  j["donor"] = intent_json(donor);
  return j;
}

// The same options go to both steps: the definitions are made with them, and the file times are
// then computed from them.
std::expected<ScenarioPair, std::string> make_scenario_pair(const fs::path& folder,
                                                            std::uint64_t seed,
                                                            const ScenarioOptions& options) {
  return write_scenario_pair(folder, make_scenario_defs(seed, options), options);
}

// The order of the steps matters: the user's files must be known before the donor's times are set,
// the times before the projects are written, and the write must be done before the baseline is
// read back from it.
std::expected<ScenarioPair, std::string> write_scenario_pair(const fs::path& folder,
                                                             const ScenarioDefs& defs,
                                                             const ScenarioOptions& options) {
  std::error_code ec;
  // Checked before anything is written, so leftover files cannot mix with the generated ones. An
  // absent folder passes.
  if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
    return std::unexpected("folder is not empty: " + folder.string());
  }
  ScenarioPair pair;
  pair.base_time_ms = options.base_time_ms;
  // With the default delays the target is dated 30 days after the base moment and the first user
  // edit 3 days after it.
  pair.target_time_ms = options.base_time_ms + options.target_delay_ms;
  pair.user_time_ms = options.base_time_ms + options.user_edit_delay_ms;

  // The user's files are those the donor holds with other bytes than the base version.
  const auto base_files = render_project(defs.base);
  const auto donor_files = render_project(defs.donor);
  // Walks the donor only, so a base file that the donor lacks is not listed: there is no donor
  // file that could carry an edit time.
  for (const auto& [path, bytes] : donor_files) {
    auto it = base_files.find(path);
    if (it == base_files.end() || it->second != bytes) pair.user_files.push_back(path);
  }

  // Without a spread, by_path receives the user's files alone and the unchanged files are left to
  // the default, the base moment.
  FileTimes donor_times;
  donor_times.default_ms = options.base_time_ms;
  const std::set<std::string> user_set(pair.user_files.begin(), pair.user_files.end());
  if (options.base_spread_ms > 0) {
    // A slow copy of the base version: the dated files (events, AudioFiles, assets) run from the
    // base moment to its end without a gap, and every other base file lies strictly inside that
    // run, so that the baseline's window holds the whole base version.
    std::vector<std::string> samples, others;
    for (const auto& [path, bytes] : donor_files) {
      // User files are left out of the spread, as they get their later times below.
      if (user_set.contains(path)) continue;
      (is_time_sample(path) ? samples : others).push_back(path);
    }
    // Floating point keeps the fraction of each step until the final cast, so rounding does not
    // add up along the run.
    const auto spread = static_cast<long double>(options.base_spread_ms);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // Dividing by the count less one puts the first file at the start and the last at the very
      // end: 5 files over 1000 ms get 0, 250, 500, 750 and 1000. A single file gets 0, which
      // avoids a division by zero.
      const long double at =
          samples.size() > 1 ? spread * i / static_cast<long double>(samples.size() - 1) : 0;
      donor_times.by_path[samples[i]] = options.base_time_ms + static_cast<std::int64_t>(at);
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
      // Here the divisor is the count plus one and the steps start at 1, which keeps these files
      // off both ends: 3 files over 1000 ms get 250, 500 and 750.
      const long double at = spread * (i + 1) / static_cast<long double>(others.size() + 1);
      donor_times.by_path[others[i]] = options.base_time_ms + static_cast<std::int64_t>(at);
    }
  }
  // The first file gets exactly user_time_ms, which makes that value the earliest edit. The
  // fourth, at index 3, lies 51 minutes (3,060,000 ms) later.
  for (std::size_t i = 0; i < pair.user_files.size(); ++i) {
    // Edits over several sittings, 17 minutes apart: each one far outside the base moment.
    donor_times.by_path[pair.user_files[i]] =
        pair.user_time_ms + static_cast<std::int64_t>(i) * 17 * 60 * 1000;
  }
  FileTimes target_times;
  target_times.default_ms = pair.target_time_ms;

  // A failed write ends the function with the writer's own message, before the expectations are
  // computed and before scenario.json exists.
  auto target_written = write_project(defs.target, folder / "target", target_times);
  if (!target_written) return std::unexpected(target_written.error());
  auto donor_written = write_project(defs.donor, folder / "donor", donor_times);
  if (!donor_written) return std::unexpected(donor_written.error());
  pair.target = describe(defs.target, *target_written);
  pair.donor = describe(defs.donor, *donor_written);

  // Event paths of both sides.
  std::set<std::string> target_paths(pair.target.event_paths.begin(),
                                     pair.target.event_paths.end());
  std::set<std::string> donor_paths(pair.donor.event_paths.begin(), pair.donor.event_paths.end());
  // Each target path goes into exactly one of the two lists. The donor loop below therefore adds
  // only paths the target lacks, since the common ones are already recorded.
  for (const auto& p : pair.target.event_paths) {
    (donor_paths.contains(p) ? pair.common_event_paths : pair.target_only_event_paths).push_back(p);
  }
  for (const auto& p : pair.donor.event_paths) {
    if (!target_paths.contains(p)) pair.donor_only_event_paths.push_back(p);
  }

  // The baseline: the base moment over the event, AudioFile and asset files.
  std::vector<std::int64_t> base_sample_times;
  std::uint64_t samples = 0;
  // Reads the times the writer reports for the donor. samples counts the dated files including the
  // user's, while base_sample_times holds only the unchanged ones; the share needs both numbers.
  for (const auto& [path, ms] : donor_written->times_ms) {
    if (!is_time_sample(path)) continue;
    ++samples;
    if (!user_set.contains(path)) base_sample_times.push_back(ms);
  }
  pair.baseline_sample_size = samples;
  // If every dated file is a user edit, or there is none, the time, span and share stay 0. The
  // test also protects the iterators dereferenced below and the division by samples.
  if (!base_sample_times.empty()) {
    auto [lo, hi] = std::minmax_element(base_sample_times.begin(), base_sample_times.end());
    // With a spread the baseline starts at the earliest unchanged file and its span reaches to the
    // latest. Otherwise it is the base moment with span 0. For example, 200 dated files of which
    // 30 are the user's give a share of 170 / 200 = 0.85.
    pair.baseline_time_ms =
        static_cast<double>(options.base_spread_ms > 0 ? *lo : options.base_time_ms);
    pair.baseline_span_ms = options.base_spread_ms > 0 ? static_cast<double>(*hi - *lo) : 0.0;
    pair.baseline_share =
        static_cast<double>(base_sample_times.size()) / static_cast<double>(samples);
  }

  // What the user-changes step should make of the user's files.
  static const std::set<std::string> kUntracked{
      "Event",        "DAWAsset",      "AudioFile",      "MixerView",      "DAWProject",
      "SandboxScene", "SandboxFolder", "ProfilerFolder", "ProfilerSession"};
  // Fixes which folders get a count and in what order the counts are listed. A changed folder
  // missing from both this list and kUntracked still appears in user_changed_objects, but without
  // a count.
  static const std::array<const char*, 8> kOther{
      "Bank", "EventFolder", "Group",           "Return",
      "VCA",  "Snapshot",    "ParameterPreset", "EffectPreset"};
  std::map<std::string, std::uint64_t> other_counts;
  for (const auto& path : pair.user_files) {
    if (starts_with(path, "Metadata/")) {
      // Drops the 9 characters of "Metadata/", so "Metadata/Event/{id}.xml" becomes
      // "Event/{id}.xml".
      std::string rest = path.substr(9);
      auto slash = rest.find('/');
      // A file directly in Metadata has no folder, so its file name stands in for one:
      // "Metadata/Mixer.xml" is recorded with the folder "Mixer.xml". Workspace.xml is not
      // reported as a changed object.
      if (slash == std::string::npos) {
        if (rest != "Workspace.xml") pair.user_changed_objects.push_back({path, rest});
        continue;
      }
      std::string folder_name = rest.substr(0, slash);
      std::string stem = rest.substr(slash + 1);
      // Cuts the 4 characters of ".xml". What remains is used as the object's ID, so metadata
      // files must be named after their IDs.
      stem = stem.substr(0, stem.size() - 4);
      if (folder_name == "Event") {
        pair.user_changed_event_ids.push_back(stem);
      } else if (folder_name == "AudioFile") {
        pair.user_changed_audio_file_ids.push_back(stem);
      }
      // Events and AudioFiles have just been recorded in their own ID lists. The other folders in
      // kUntracked leave no trace beyond user_files.
      if (!kUntracked.contains(folder_name)) {
        pair.user_changed_objects.push_back({path, folder_name});
        ++other_counts[folder_name];
      }
    } else if (starts_with(path, "Assets/")) {
      // The key is the path below Assets/ in lower case: "Assets/SFX/Shot.wav" gives
      // "sfx/shot.wav".
      pair.user_changed_asset_keys.push_back(lower_ascii(path.substr(7)));
    }
  }
  for (const char* f : kOther) {
    // Folders without a change are left out instead of being listed with 0.
    if (auto it = other_counts.find(f); it != other_counts.end()) {
      pair.user_changed_other_metadata.emplace_back(f, it->second);
    }
  }
  std::sort(pair.user_changed_objects.begin(), pair.user_changed_objects.end(),
            [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; });
  // Must follow the lowering of case, which alters byte order: "Zap.wav" sorts before "air.wav",
  // but "zap.wav" after it.
  std::sort(pair.user_changed_asset_keys.begin(), pair.user_changed_asset_keys.end());
  // Turns IDs into paths through the donor, since the user's events live there. An ID that names
  // no donor event adds no path.
  for (const auto& id : pair.user_changed_event_ids) {
    if (const EventDef* e = defs.donor.find_event(id)) {
      pair.user_changed_event_paths.push_back(defs.donor.event_path(*e));
    }
  }
  // The loop ran in the order of the IDs, which says nothing about the order of the paths.
  std::sort(pair.user_changed_event_paths.begin(), pair.user_changed_event_paths.end());
  {
    // Collected first so that each AudioFile below needs one lookup and not a pass over all
    // events.
    std::set<std::string> referenced;
    for (const auto& e : defs.donor.events)
      referenced.insert(e.audio_file_ids.begin(), e.audio_file_ids.end());
    const std::set<std::string> changed_meta(pair.user_changed_audio_file_ids.begin(),
                                             pair.user_changed_audio_file_ids.end());
    for (const auto& a : defs.donor.audio_files) {
      // All three conditions must hold: a donor event uses the AudioFile, its metadata file is
      // unchanged, and its asset file is one of the user's. An AudioFile the user added has new
      // metadata, so it is left out here and appears among the changed AudioFile IDs instead.
      if (referenced.contains(a.id) && !changed_meta.contains(a.id) &&
          user_set.contains("Assets/" + a.asset_path)) {
        pair.user_replaced_asset_audio_file_ids.push_back(a.id);
      }
    }
    std::sort(pair.user_replaced_asset_audio_file_ids.begin(),
              pair.user_replaced_asset_audio_file_ids.end());
  }
  for (const auto& bank : defs.donor.banks) {
    for (const auto& table : bank.audio_tables) {
      // Tables whose source directory lies outside Assets are passed over. The 7 characters
      // compared include the slash, so a directory such as "AssetsOld" does not match.
      if (table.source_directory.empty() ||
          lower_ascii(table.source_directory.substr(0, 7)) != "assets/") {
        continue;
      }
      // The closing slash keeps a table on "Assets/Voice" from claiming files in "Assets/Voice2".
      const std::string prefix = table.source_directory + "/";
      for (const auto& f : defs.donor.data_files) {
        if (!starts_with(f.path, prefix) || !user_set.contains(f.path) || !is_audio(f.path)) {
          continue;
        }
        // The key is relative to the table's directory, subfolders included:
        // "Assets/Voice/en/hello.wav" in a table on "Assets/Voice" becomes "en/hello.wav", and
        // then "en/hello" once the extension is cut.
        std::string key = f.path.substr(prefix.size());
        std::string ext = extension_lower(key);
        if (key.size() >= ext.size() &&
            key.compare(key.size() - ext.size(), ext.size(), ext) == 0) {
          key.resize(key.size() - ext.size());
        }
        // A file covered by several tables gets one entry for each, with the bank that holds the
        // table.
        pair.user_changed_table_files.push_back(
            {key, f.path, table.source_directory, bank.name, bank.id});
      }
    }
  }
  // Entries with equal file and bank ID come from two tables of one bank. The stable sort keeps
  // them in the bank's own table order, so the output is repeatable.
  std::stable_sort(pair.user_changed_table_files.begin(), pair.user_changed_table_files.end(),
                   [](const auto& a, const auto& b) {
                     return a.file != b.file ? a.file < b.file : a.bank_id < b.bank_id;
                   });

  // Named cases and the comparisons they were built for.
  pair.cases = {
      {"unchanged_common", "Weapons/Guns/Rifle"},
      {"changed_by_user", "Weapons/Guns/Pistol"},
      {"changed_by_game", "Vehicles/Tank/Engine"},
      {"changed_by_both", "Vehicles/Tank/Tracks"},
      {"target_only", "Weapons/Guns/Railgun"},
      {"target_only_new_bank", "DLC/New Thing"},
      {"donor_only_removed_by_game", "Weapons/Old/Musket"},
      {"donor_only_created_by_user", "Mods/My Explosion"},
      {"same_path_other_guid", "UI/Click"},
      {"same_path_other_guid_changed_by_user", "UI/Hover"},
      {"nested_parent", "Ambience/Forest"},
      {"nested_child_removed_by_game", "Ambience/Forest/Birds"},
      {"referencing_event", "Ambience/River"},
      {"referenced_event", "Ambience/Water Loop"},
      {"routes_to_bus_removed_by_game", "Ambience/Wind"},
      {"uses_preset_removed_by_game", "Ambience/Cave"},
      {"automates_shared_preset", "Vehicles/Tank/Engine Load"},
      {"moved_by_game_old_path", "Weapons/Guns/Laser"},
      {"moved_by_game_new_path", "Weapons/Energy/Laser"},
      {"programmer_keys_one_missing", "Voice/Radio Chatter"},
      {"programmer_without_names", "Voice/Unnamed"},
      {"programmer_keys_all_found", "Voice/Briefing"},
      {"donor_direct_incomplete", "Weapons/Guns/Shotgun"},
      {"direct_missing_in_both", "Weapons/Guns/Sniper"},
      {"donor_without_direct", "UI/Menu Open"},
      {"target_emptied_donor_direct", "UI/Back"},
      {"target_emptied_donor_multi", "UI/Forward"},
      {"both_without_direct", "Music/Stinger"},
      {"bank_membership_differs", "Music/Theme"},
      {"byte_order_mark", "Ambience/River"},
      {"name_non_ascii", "Names/Взрыв (большой)"},
      {"name_pattern_characters", "Names/Shot (big) [v2].*+?"},
      {"name_dollar_and_backslash", "Names/$1 ^price|{x}\\"},
      {"name_ampersand", "Names/Tom &amp; Jerry"},
      {"name_lookalike_slash", "Names/\u29F8slash\uFF5Cbar"},
  };
  {
    // Object cases are looked up in the donor, which holds the user's objects and also those the
    // game has since dropped.
    const ProjectDef& d = defs.donor;
    // Returns and groups share one list of buses but live in different folders, so the flag picks
    // the path. A name that is not found gives an empty string.
    auto bus = [&](std::string_view name) {
      for (const auto& b : d.buses) {
        if (b.name == name)
          return (b.is_return ? "Metadata/Return/" : "Metadata/Group/") + b.id + ".xml";
      }
      return std::string();
    };
    // Works for any list whose items have a name and an id; folder must be the metadata folder of
    // that type. The first match wins, and no match gives an empty string, so after a rename in
    // the definitions the case remains but with an empty path.
    auto named = [&](const auto& items, std::string_view folder, std::string_view name) {
      for (const auto& x : items) {
        if (x.name == name) return "Metadata/" + std::string(folder) + "/" + x.id + ".xml";
      }
      return std::string();
    };
    pair.object_cases = {
        {"user_bus", bus("User FX")},
        {"base_bus_removed_by_game", bus("Old Ambience")},
        {"base_bus", bus("SFX")},
        {"user_vca", named(d.vcas, "VCA", "User VCA")},
        {"user_edited_vca", named(d.vcas, "VCA", "SFX VCA")},
        {"user_snapshot", named(d.snapshots, "Snapshot", "User Duck")},
        {"base_snapshot", named(d.snapshots, "Snapshot", "Pause")},
        {"user_effect_preset", named(d.effect_presets, "EffectPreset", "User Distortion")},
        {"base_effect_preset_removed_by_game",
         named(d.effect_presets, "EffectPreset", "Old Reverb")},
        {"shared_preset_with_automator",
         named(d.effect_presets, "EffectPreset", "Shared Compressor")},
        {"user_parameter_preset", named(d.parameter_presets, "ParameterPreset", "User Intensity")},
        {"user_bank", named(d.banks, "Bank", "ModBank")},
        {"user_event_folder", named(d.folders, "EventFolder", "Mods")},
        {"snapshot_list", "Metadata/SnapshotGroup/" + d.roots.snapshot_list + ".xml"},
        {"mixer", "Metadata/Mixer.xml"},
        {"workspace", "Metadata/Workspace.xml"},
    };
  }
  // Strategy, risk and reason strings are compared as text, so they must match the engine's
  // spelling exactly.
  const std::string direct = "direct_event_compare_candidate";
  const std::string sig = "sound_signature_differs";
  pair.comparisons = {
      {"Weapons/Guns/Rifle", direct, "medium", {}},
      {"Weapons/Guns/Pistol", direct, "medium", {sig}},
      {"Vehicles/Tank/Engine", direct, "medium", {}},
      {"Vehicles/Tank/Tracks", direct, "medium", {}},
      {"UI/Click", direct, "medium", {"common_path_different_guid"}},
      {"UI/Hover", direct, "medium", {"common_path_different_guid"}},
      {"Ambience/Forest", "manual_review_empty_target", "high", {sig}},
      {"Ambience/River", "preserve_target", "low", {}},
      {"Ambience/Wind", direct, "medium", {}},
      {"Ambience/Cave", direct, "medium", {}},
      {"Voice/Radio Chatter",
       "audio_table_migration_candidate",
       "medium",
       {"target_programmer_keys_missing_from_audio_tables"}},
      {"Voice/Unnamed", "preserve_target_programmer_no_keys", "medium", {}},
      {"Voice/Briefing", "audio_table_migration_candidate", "low", {}},
      {"Weapons/Guns/Shotgun",
       "preserve_target_donor_direct_incomplete",
       "high",
       {"donor_direct_refs_missing_metadata_and_cache", "donor_direct_refs_cache_only"}},
      {"Weapons/Guns/Sniper", "preserve_target_donor_direct_incomplete", "low", {}},
      {"UI/Menu Open", "preserve_target_no_donor_direct", "low", {sig}},
      {"UI/Back", "manual_transplant_candidate", "high", {sig}},
      {"UI/Forward", "manual_review_empty_target", "high", {sig}},
      {"Music/Stinger", "preserve_target", "low", {}},
      {"Music/Theme", direct, "medium", {"bank_membership_differs"}},
      {"Names/Tom &amp; Jerry", direct, "medium", {}},
  };

  // Binary mode keeps the line endings the same on every platform. This file is written last,
  // after both projects are in place.
  std::ofstream out(folder / "scenario.json", std::ios::binary | std::ios::trunc);
  out << to_pretty_json(pair.to_json()) << '\n';
  // Tested after the output, so one check covers a file that could not be opened as well as a
  // write that failed: a stream that did not open ignores what is sent to it and stays in its
  // failed state.
  if (!out) return std::unexpected("cannot write " + (folder / "scenario.json").string());
  return pair;
}

}  // namespace tolvaric::fixturegen
