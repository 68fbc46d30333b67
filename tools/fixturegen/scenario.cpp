#include "fixturegen/scenario.h"
#include "support/json.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <set>
#include <stdexcept>

#include "fixturegen/project_render.h"

namespace tolvaric::fixturegen {

namespace fs = std::filesystem;

namespace {

EventDef& event_at(ProjectDef& def, std::string_view path) {
  for (auto& e : def.events) {
    if (def.event_path(e) == path) return e;
  }
  throw std::logic_error("scenario event missing: " + std::string(path));
}

void remove_event(ProjectDef& def, std::string_view path) {
  const std::string id = event_at(def, path).id;
  std::erase_if(def.events, [&](const EventDef& e) { return e.id == id; });
}

std::string lower_ascii(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

constexpr std::array<std::string_view, 7> kAudioExtensions{".wav", ".wave", ".flac", ".aiff",
                                                           ".aif", ".ogg",  ".mp3"};

std::string extension_lower(std::string_view rel) {
  auto slash = rel.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return lower_ascii(std::string(last.substr(dot)));
}

bool is_audio(std::string_view rel) {
  std::string ext = extension_lower(rel);
  return std::find(kAudioExtensions.begin(), kAudioExtensions.end(), ext) != kAudioExtensions.end();
}

// The files whose times the date baseline is computed from.
bool is_time_sample(std::string_view path) {
  return starts_with(path, "Metadata/Event/") || starts_with(path, "Metadata/AudioFile/") ||
         starts_with(path, "Assets/");
}

std::uint64_t size_for(Rng& rng) {
  // Placeholder audio: small files with a spread of sizes (a few hundred bytes to 16 KiB).
  return static_cast<std::uint64_t>(256 + rng.below(16 * 1024 - 256));
}

}  // namespace

ScenarioDefs make_scenario_defs(std::uint64_t seed, const ScenarioOptions& options) {
  ProjectBuilder b(seed, "Game");
  Rng sizes(mix_seed(seed, "scenario-sizes"));
  auto af = [&](std::string asset) { return b.audio_file(std::move(asset), size_for(sizes)); };
  auto ev = [&](std::string_view folder, std::string name, EventDef details) {
    return b.event(std::move(name), b.folder_path(folder), std::move(details));
  };

  const std::string weapons = b.bank("Weapons"), vehicles = b.bank("Vehicles");
  const std::string music = b.bank("Music"), vo = b.bank("VO"), ui = b.bank("UI");
  const std::string master_bank = b.def().roots.master_bank;
  const std::string sfx_bus = b.bus("SFX"), music_bus = b.bus("Music");
  const std::string old_bus = b.bus("Old Ambience", sfx_bus);
  b.return_bus("Reverb");
  const std::string sfx_vca = b.vca("SFX VCA");
  b.vca("Music VCA");
  b.snapshot("Pause", {sfx_bus, music_bus});
  const std::string shared_comp = b.effect_preset("Shared Compressor", true);
  const std::string radio_eq = b.effect_preset("Radio EQ");
  const std::string old_reverb = b.effect_preset("Old Reverb");
  const std::string rpm = b.parameter_preset("RPM");
  b.parameter_preset("Distance");

  // AudioTables: two under Assets sharing one key, one outside Assets, one without a source
  // folder and one whose folder does not exist.
  b.audio_table(vo, "Assets/VO/en");
  b.audio_table(vo, "Assets/VO/radio");
  b.audio_table(music, "AudioTables/Music");
  b.audio_table(ui, "");
  b.audio_table(ui, "Assets/VO/missing");
  for (int i = 1; i <= 8; ++i) {
    b.data_file("Assets/VO/en/line_0" + std::to_string(i) + ".wav", size_for(sizes));
  }
  b.data_file("Assets/VO/en/sub/line_09.wav", size_for(sizes));
  b.data_file("Assets/VO/en/Line_10.WAV", size_for(sizes));
  b.data_file("Assets/VO/en/notes.txt", 300);
  b.data_file("Assets/VO/en/shared_01.wav", size_for(sizes));
  for (int i = 1; i <= 3; ++i) {
    b.data_file("Assets/VO/radio/radio_0" + std::to_string(i) + ".ogg", size_for(sizes));
  }
  b.data_file("Assets/VO/radio/shared_01.wav", size_for(sizes));
  b.data_file("AudioTables/Music/theme_a.wav", size_for(sizes));
  b.data_file("AudioTables/Music/theme_b.wav", size_for(sizes));

  ev("Weapons/Guns", "Rifle",
     {.bank_ids = {weapons},
      .audio_file_ids = {af("sfx/weapons/rifle_01.wav"), af("sfx/weapons/rifle_02.wav")},
      .output_bus_id = sfx_bus});
  ev("Weapons/Guns", "Pistol",
     {.bank_ids = {weapons}, .audio_file_ids = {af("sfx/weapons/pistol.wav")}});
  const std::string shotgun_cached = af("sfx/weapons/shotgun_02.wav");
  ev("Weapons/Guns", "Shotgun",
     {.bank_ids = {weapons},
      .audio_file_ids = {af("sfx/weapons/shotgun_01.wav"), shotgun_cached,
                         af("sfx/weapons/shotgun_03.wav")}});
  b.cache_entry(shotgun_cached + ".pdc");
  ev("Weapons/Guns", "Sniper",
     {.bank_ids = {weapons}, .audio_file_ids = {b.audio_file_metadata("sfx/weapons/sniper.wav")}});
  ev("Weapons/Guns", "Laser",
     {.bank_ids = {weapons}, .audio_file_ids = {af("sfx/weapons/laser.wav")}});
  ev("Weapons/Old", "Musket",
     {.bank_ids = {weapons}, .audio_file_ids = {af("sfx/weapons/musket.wav")}});
  ev("Vehicles/Tank", "Engine",
     {.bank_ids = {vehicles},
      .audio_file_ids = {af("sfx/vehicles/engine.wav")},
      .effect_preset_ids = {shared_comp},
      .parameter_preset_ids = {rpm}});
  ev("Vehicles/Tank", "Tracks",
     {.bank_ids = {vehicles}, .audio_file_ids = {af("sfx/vehicles/tracks.wav")}});
  ev("Vehicles/Tank", "Engine Load",
     {.bank_ids = {vehicles},
      .audio_file_ids = {af("sfx/vehicles/engine_load.wav")},
      .effect_preset_ids = {shared_comp}});
  const std::string forest = ev("Ambience", "Forest", {.bank_ids = {vehicles}});
  const std::string birds =
      b.event("Birds", forest, {.audio_file_ids = {af("sfx/ambience/birds.wav")}});
  b.def().find_event(forest)->event_sound_ids = {birds};
  const std::string water =
      ev("Ambience", "Water Loop", {.audio_file_ids = {af("sfx/ambience/water.wav")}});
  ev("Ambience", "River", {.bank_ids = {vehicles}, .event_sound_ids = {water}});
  ev("Ambience", "Wind",
     {.bank_ids = {vehicles},
      .audio_file_ids = {af("sfx/ambience/wind.wav")},
      .output_bus_id = old_bus});
  ev("Ambience", "Cave",
     {.bank_ids = {vehicles},
      .audio_file_ids = {af("sfx/ambience/cave.wav")},
      .effect_preset_ids = {old_reverb}});
  for (const char* name : {"Click", "Hover", "Menu Open", "Back", "Forward"}) {
    ev("UI", name,
       {.bank_ids = {ui}, .audio_file_ids = {af("sfx/ui/" + lower_ascii(name) + ".wav")}});
  }
  ev("Music", "Stinger", {.bank_ids = {music}, .empty_multi_sounds = 1});
  ev("Music", "Theme",
     {.bank_ids = {music},
      .audio_file_ids = {af("music/theme_01.wav"), af("music/theme_02.wav")},
      .output_bus_id = music_bus});
  ev("Voice", "Radio Chatter",
     {.bank_ids = {vo},
      .programmer_keys = {"line_01", "line_02", "sub/line_09", "shared_01", "missing_key", ""},
      .effect_preset_ids = {radio_eq}});
  ev("Voice", "Unnamed", {.bank_ids = {vo}, .programmer_keys = {""}});
  ev("Voice", "Briefing", {.bank_ids = {vo}, .programmer_keys = {"line_03", "Line_10.WAV"}});

  const std::array<std::pair<const char*, const char*>, 6> names{{
      {"Взрыв (большой)", "sfx/names/взрыв.wav"},
      {"Ação", "sfx/names/ação.wav"},
      {"Shot (big) [v2].*+?", "sfx/names/shot (big) [v2].wav"},
      {"$1 ^price|{x}\\", "sfx/names/price$1.wav"},
      {"Tom & Jerry", "sfx/names/tom and jerry.wav"},
      {"\u29F8slash\uFF5Cbar", "sfx/names/\u29F8\uFF5C.wav"},
  }};
  for (const auto& [name, asset] : names) {
    ev("Names", name, {.bank_ids = {ui}, .audio_file_ids = {af(asset)}});
  }

  std::vector<std::string> filler_audio;
  for (int i = 0; i < options.filler_events; ++i) {
    EventDef details;
    details.bank_ids = {i % 2 == 0 ? weapons : vehicles};
    int count = 1 + static_cast<int>(sizes.below(2));
    for (int k = 0; k < count; ++k) {
      details.audio_file_ids.push_back(af("sfx/filler/set_" + std::to_string(i / 20) + "/sound_" +
                                          std::to_string(i) + "_" + std::to_string(k) + ".wav"));
      filler_audio.push_back(details.audio_file_ids.back());
    }
    details.filler_effects = static_cast<int>(sizes.below(4));
    ev("Filler/Set " + std::to_string(i / 20), "Sound " + std::to_string(i), std::move(details));
  }
  if (!filler_audio.empty()) {
    b.cache_entry(filler_audio.front() + ".pdc");
    if (filler_audio.size() > 1) b.cache_entry(filler_audio[1] + ".PDC");
  }
  b.cache_entry("project.lock");
  b.raw_file("Readme.md", "# Game sounds\n\nActual Fmod Studio version - 2.02.15\n");

  // Files that other tools rewrote: a byte-order mark, CRLF line ends, both.
  b.style(event_file_path(event_at(b.def(), "Ambience/River").id), {.crlf = false, .bom = true});
  if (!filler_audio.empty()) {
    b.style(audio_file_file_path(filler_audio.front()), {.crlf = true, .bom = false});
  }
  if (options.filler_events > 1) {
    b.style(event_file_path(event_at(b.def(), "Filler/Set 0/Sound 1").id),
            {.crlf = true, .bom = true});
  }

  ScenarioDefs out;
  out.base = b.take();

  // The game's update: the new project.
  {
    ProjectBuilder t(out.base, "target");
    ProjectDef& s = t.def();
    event_at(s, "Vehicles/Tank/Engine").revision = 1;
    event_at(s, "Vehicles/Tank/Tracks").revision = 1;
    t.event(
        "Railgun", t.folder_path("Weapons/Guns"),
        {.bank_ids = {weapons}, .audio_file_ids = {t.audio_file("sfx/weapons/railgun.wav", 4096)}});
    remove_event(s, "Weapons/Old/Musket");
    event_at(s, "UI/Click").id = t.new_id();
    event_at(s, "UI/Hover").id = t.new_id();
    remove_event(s, "Ambience/Forest/Birds");
    {
      EventDef& f = event_at(s, "Ambience/Forest");
      f.event_sound_ids.clear();
      f.revision = 1;
    }
    event_at(s, "UI/Back").audio_file_ids.clear();
    event_at(s, "UI/Forward").audio_file_ids.clear();
    {
      EventDef& theme = event_at(s, "Music/Theme");
      theme.bank_ids.push_back(master_bank);
      t.style(event_file_path(theme.id), {.crlf = true, .bom = false});
    }
    event_at(s, "Weapons/Guns/Laser").folder_id = t.folder_path("Weapons/Energy");
    std::erase_if(s.buses, [&](const BusDef& x) { return x.id == old_bus; });
    event_at(s, "Ambience/Wind").output_bus_id = sfx_bus;
    std::erase_if(s.effect_presets, [&](const EffectPresetDef& x) { return x.id == old_reverb; });
    event_at(s, "Ambience/Cave").effect_preset_ids.clear();
    t.event("New Thing", t.folder_path("DLC"),
            {.bank_ids = {t.bank("DLC")},
             .audio_file_ids = {t.audio_file("sfx/dlc/new_thing.wav", 8192)}});
    t.data_file("Assets/VO/en/line_30.wav", 2048);
    for (auto& r : s.raw_files) {
      if (r.path == "Readme.md") {
        r.bytes = "# Game sounds\n\nActual Fmod Studio version - 2.02.22\n";
      }
    }
    out.target = t.take();
  }

  // The user's mod: edits of the base version made days after it was unpacked.
  {
    ProjectBuilder d(out.base, "donor");
    ProjectDef& s = d.def();
    const std::string user_fx = d.bus("User FX", sfx_bus);
    {
      const std::string layer = d.audio_file("mods/pistol_layer.wav", 3000);
      EventDef& e = event_at(s, "Weapons/Guns/Pistol");
      e.revision = 1;
      e.audio_file_ids.push_back(layer);
      e.output_bus_id = user_fx;
    }
    {
      const std::string distortion = d.effect_preset("User Distortion");
      EventDef& e = event_at(s, "Vehicles/Tank/Tracks");
      e.revision = 1;
      e.effect_preset_ids.push_back(distortion);
    }
    {
      const std::string mods = d.folder_path("Mods");
      const std::string mod_bank = d.bank("ModBank");
      const std::string boom = d.audio_file("mods/explosion.wav", 5000);
      const std::string intensity = d.parameter_preset("User Intensity");
      const std::string id = d.event("My Explosion", mods,
                                     {.bank_ids = {mod_bank},
                                      .audio_file_ids = {boom},
                                      .output_bus_id = user_fx,
                                      .parameter_preset_ids = {intensity}});
      d.style(event_file_path(id), {.crlf = true, .bom = false});
    }
    for (const char* path :
         {"UI/Hover", "Ambience/Forest", "Ambience/Wind", "Ambience/Cave", "Weapons/Guns/Laser"}) {
      event_at(s, path).revision = 1;
    }
    for (const char* path : {"UI/Menu Open", "UI/Forward"}) {
      EventDef& e = event_at(s, path);
      e.audio_file_ids.clear();
      e.empty_multi_sounds = 1;
      e.revision = 1;
    }
    {
      EventDef& e = event_at(s, "Vehicles/Tank/Engine Load");
      for (const auto& p : s.effect_presets) {
        if (p.id == shared_comp) e.automator_ids.push_back(p.automator_id);
      }
      e.revision = 1;
    }
    d.vca("User VCA");
    s.find_vca(sfx_vca)->revision = 1;
    d.snapshot("User Duck", {user_fx});
    {
      // A re-imported asset: both the AudioFile metadata and the audio changed.
      const std::string engine_af = event_at(s, "Vehicles/Tank/Engine").audio_file_ids.front();
      AudioFileDef* a = s.find_audio_file(engine_af);
      a->revision = 1;
      s.find_data_file("Assets/" + a->asset_path)->revision = 1;
    }
    {
      // An audio file replaced on disk without touching its metadata.
      const std::string rifle_af = event_at(s, "Weapons/Guns/Rifle").audio_file_ids.front();
      s.find_data_file("Assets/" + s.find_audio_file(rifle_af)->asset_path)->revision = 1;
    }
    {
      // Direct audio the user's copy lacks: an asset file, metadata with a cache entry, metadata
      // with nothing.
      const auto refs = event_at(s, "Weapons/Guns/Shotgun").audio_file_ids;
      const std::string asset0 = "Assets/" + s.find_audio_file(refs[0])->asset_path;
      std::erase_if(s.data_files, [&](const DataFileDef& f) { return f.path == asset0; });
      std::erase_if(s.audio_files,
                    [&](const AudioFileDef& a) { return a.id == refs[1] || a.id == refs[2]; });
    }
    s.find_data_file("Assets/VO/en/line_02.wav")->revision = 1;
    d.data_file("Assets/VO/en/line_20.wav", 2500);
    s.find_data_file("AudioTables/Music/theme_a.wav")->revision = 1;
    s.mixer_revision = 1;
    s.workspace_revision = 1;
    out.donor = d.take();
  }
  for (ProjectDef* project : {&out.base, &out.target, &out.donor})
    project->indent = options.indent;
  return out;
}

namespace {

ProjectIntent describe(const ProjectDef& def, const WrittenProject& written) {
  ProjectIntent p;
  p.root = written.root;
  for (const auto& e : def.events) {
    std::string path = def.event_path(e);
    p.event_paths.push_back(path);
    p.event_id_by_path[path] = e.id;
  }
  std::sort(p.event_paths.begin(), p.event_paths.end());
  p.event_files = def.events.size();
  p.audio_file_files = def.audio_files.size();
  p.bank_count = def.banks.size();
  for (const auto& b : def.banks)
    p.audio_table_count += b.audio_tables.size();
  p.event_folder_count = def.folders.size() + 1;
  std::set<std::string> pdc;
  for (const auto& f : def.data_files) {
    if (starts_with(f.path, "Assets/")) {
      ++p.asset_files;
      p.asset_bytes += f.size;
    } else if (starts_with(f.path, ".cache/")) {
      std::string name = f.path.substr(7);
      if (name.size() > 4 && lower_ascii(name.substr(name.size() - 4)) == ".pdc") {
        pdc.insert(name.substr(0, name.rfind('.')));
      }
    }
  }
  p.cache_pdc_count = pdc.size();
  p.file_times_ms = written.times_ms;
  return p;
}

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

std::expected<ScenarioPair, std::string> make_scenario_pair(const fs::path& folder,
                                                            std::uint64_t seed,
                                                            const ScenarioOptions& options) {
  return write_scenario_pair(folder, make_scenario_defs(seed, options), options);
}

std::expected<ScenarioPair, std::string> write_scenario_pair(const fs::path& folder,
                                                             const ScenarioDefs& defs,
                                                             const ScenarioOptions& options) {
  std::error_code ec;
  if (fs::exists(folder, ec) && !fs::is_empty(folder, ec)) {
    return std::unexpected("folder is not empty: " + folder.string());
  }
  ScenarioPair pair;
  pair.base_time_ms = options.base_time_ms;
  pair.target_time_ms = options.base_time_ms + options.target_delay_ms;
  pair.user_time_ms = options.base_time_ms + options.user_edit_delay_ms;

  // The user's files are those the donor holds with other bytes than the base version.
  const auto base_files = render_project(defs.base);
  const auto donor_files = render_project(defs.donor);
  for (const auto& [path, bytes] : donor_files) {
    auto it = base_files.find(path);
    if (it == base_files.end() || it->second != bytes) pair.user_files.push_back(path);
  }

  FileTimes donor_times;
  donor_times.default_ms = options.base_time_ms;
  const std::set<std::string> user_set(pair.user_files.begin(), pair.user_files.end());
  if (options.base_spread_ms > 0) {
    // A slow copy of the base version: the dated files (events, AudioFiles, assets) run from the
    // base moment to its end without a gap, and every other base file lies strictly inside that
    // run, so that the baseline's window holds the whole base version.
    std::vector<std::string> samples, others;
    for (const auto& [path, bytes] : donor_files) {
      if (user_set.contains(path)) continue;
      (is_time_sample(path) ? samples : others).push_back(path);
    }
    const auto spread = static_cast<long double>(options.base_spread_ms);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const long double at =
          samples.size() > 1 ? spread * i / static_cast<long double>(samples.size() - 1) : 0;
      donor_times.by_path[samples[i]] = options.base_time_ms + static_cast<std::int64_t>(at);
    }
    for (std::size_t i = 0; i < others.size(); ++i) {
      const long double at = spread * (i + 1) / static_cast<long double>(others.size() + 1);
      donor_times.by_path[others[i]] = options.base_time_ms + static_cast<std::int64_t>(at);
    }
  }
  for (std::size_t i = 0; i < pair.user_files.size(); ++i) {
    // Edits over several sittings, 17 minutes apart: each one far outside the base moment.
    donor_times.by_path[pair.user_files[i]] =
        pair.user_time_ms + static_cast<std::int64_t>(i) * 17 * 60 * 1000;
  }
  FileTimes target_times;
  target_times.default_ms = pair.target_time_ms;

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
  for (const auto& p : pair.target.event_paths) {
    (donor_paths.contains(p) ? pair.common_event_paths : pair.target_only_event_paths).push_back(p);
  }
  for (const auto& p : pair.donor.event_paths) {
    if (!target_paths.contains(p)) pair.donor_only_event_paths.push_back(p);
  }

  // The baseline: the base moment over the event, AudioFile and asset files.
  std::vector<std::int64_t> base_sample_times;
  std::uint64_t samples = 0;
  for (const auto& [path, ms] : donor_written->times_ms) {
    if (!is_time_sample(path)) continue;
    ++samples;
    if (!user_set.contains(path)) base_sample_times.push_back(ms);
  }
  pair.baseline_sample_size = samples;
  if (!base_sample_times.empty()) {
    auto [lo, hi] = std::minmax_element(base_sample_times.begin(), base_sample_times.end());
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
  static const std::array<const char*, 8> kOther{
      "Bank", "EventFolder", "Group",           "Return",
      "VCA",  "Snapshot",    "ParameterPreset", "EffectPreset"};
  std::map<std::string, std::uint64_t> other_counts;
  for (const auto& path : pair.user_files) {
    if (starts_with(path, "Metadata/")) {
      std::string rest = path.substr(9);
      auto slash = rest.find('/');
      if (slash == std::string::npos) {
        if (rest != "Workspace.xml") pair.user_changed_objects.push_back({path, rest});
        continue;
      }
      std::string folder_name = rest.substr(0, slash);
      std::string stem = rest.substr(slash + 1);
      stem = stem.substr(0, stem.size() - 4);
      if (folder_name == "Event") {
        pair.user_changed_event_ids.push_back(stem);
      } else if (folder_name == "AudioFile") {
        pair.user_changed_audio_file_ids.push_back(stem);
      }
      if (!kUntracked.contains(folder_name)) {
        pair.user_changed_objects.push_back({path, folder_name});
        ++other_counts[folder_name];
      }
    } else if (starts_with(path, "Assets/")) {
      pair.user_changed_asset_keys.push_back(lower_ascii(path.substr(7)));
    }
  }
  for (const char* f : kOther) {
    if (auto it = other_counts.find(f); it != other_counts.end()) {
      pair.user_changed_other_metadata.emplace_back(f, it->second);
    }
  }
  std::sort(pair.user_changed_objects.begin(), pair.user_changed_objects.end(),
            [](const auto& a, const auto& b) { return a.relative_path < b.relative_path; });
  std::sort(pair.user_changed_asset_keys.begin(), pair.user_changed_asset_keys.end());
  for (const auto& id : pair.user_changed_event_ids) {
    if (const EventDef* e = defs.donor.find_event(id)) {
      pair.user_changed_event_paths.push_back(defs.donor.event_path(*e));
    }
  }
  std::sort(pair.user_changed_event_paths.begin(), pair.user_changed_event_paths.end());
  {
    std::set<std::string> referenced;
    for (const auto& e : defs.donor.events)
      referenced.insert(e.audio_file_ids.begin(), e.audio_file_ids.end());
    const std::set<std::string> changed_meta(pair.user_changed_audio_file_ids.begin(),
                                             pair.user_changed_audio_file_ids.end());
    for (const auto& a : defs.donor.audio_files) {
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
      if (table.source_directory.empty() ||
          lower_ascii(table.source_directory.substr(0, 7)) != "assets/") {
        continue;
      }
      const std::string prefix = table.source_directory + "/";
      for (const auto& f : defs.donor.data_files) {
        if (!starts_with(f.path, prefix) || !user_set.contains(f.path) || !is_audio(f.path)) {
          continue;
        }
        std::string key = f.path.substr(prefix.size());
        std::string ext = extension_lower(key);
        if (key.size() >= ext.size() &&
            key.compare(key.size() - ext.size(), ext.size(), ext) == 0) {
          key.resize(key.size() - ext.size());
        }
        pair.user_changed_table_files.push_back(
            {key, f.path, table.source_directory, bank.name, bank.id});
      }
    }
  }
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
    const ProjectDef& d = defs.donor;
    auto bus = [&](std::string_view name) {
      for (const auto& b : d.buses) {
        if (b.name == name)
          return (b.is_return ? "Metadata/Return/" : "Metadata/Group/") + b.id + ".xml";
      }
      return std::string();
    };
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

  std::ofstream out(folder / "scenario.json", std::ios::binary | std::ios::trunc);
  out << to_pretty_json(pair.to_json()) << '\n';
  if (!out) return std::unexpected("cannot write " + (folder / "scenario.json").string());
  return pair;
}

}  // namespace tolvaric::fixturegen
