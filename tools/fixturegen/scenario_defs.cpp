// The scenario's three project versions, defined theme by theme: the mixer and banks every version
// starts with, the AudioTables and their files, the designed events, the events with hostile
// names, the filler that gives the date baseline its sample, then the game's update (target) and
// the user's edits (donor). Ids and sizes come from the builder's and the sizes' random streams,
// so the themes run in one fixed order: reordering them changes every generated id.

#include "fixturegen/scenario.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace tolvaric::fixturegen {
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

std::uint64_t size_for(Rng& rng) {
  // Placeholder audio: small files with a spread of sizes (a few hundred bytes to 16 KiB).
  return static_cast<std::uint64_t>(256 + rng.below(16 * 1024 - 256));
}

// The base version's builder with the shorthands the themes share.
struct BaseBuilder {
  ProjectBuilder& b;
  Rng& sizes;

  std::string af(std::string asset) { return b.audio_file(std::move(asset), size_for(sizes)); }
  std::string ev(std::string_view folder, std::string name, EventDef details) {
    return b.event(std::move(name), b.folder_path(folder), std::move(details));
  }
};

// The ids of base objects that the later themes and versions refer to.
struct BaseObjects {
  std::string weapons, vehicles, music, vo, ui, master_bank;
  std::string sfx_bus, music_bus, old_bus;
  std::string sfx_vca;
  std::string shared_comp, radio_eq, old_reverb, rpm;
};

// Banks, buses, VCAs, a snapshot and effect and parameter presets.
BaseObjects add_mixer_and_banks(ProjectBuilder& b) {
  BaseObjects o;
  o.weapons = b.bank("Weapons");
  o.vehicles = b.bank("Vehicles");
  o.music = b.bank("Music");
  o.vo = b.bank("VO");
  o.ui = b.bank("UI");
  o.master_bank = b.def().roots.master_bank;
  o.sfx_bus = b.bus("SFX");
  o.music_bus = b.bus("Music");
  o.old_bus = b.bus("Old Ambience", o.sfx_bus);
  b.return_bus("Reverb");
  o.sfx_vca = b.vca("SFX VCA");
  b.vca("Music VCA");
  b.snapshot("Pause", {o.sfx_bus, o.music_bus});
  o.shared_comp = b.effect_preset("Shared Compressor", true);
  o.radio_eq = b.effect_preset("Radio EQ");
  o.old_reverb = b.effect_preset("Old Reverb");
  o.rpm = b.parameter_preset("RPM");
  b.parameter_preset("Distance");
  return o;
}

// AudioTables: two under Assets sharing one key, one outside Assets, one without a source folder
// and one whose folder does not exist; with the audio files they list.
void add_audio_tables(BaseBuilder& s, const BaseObjects& o) {
  ProjectBuilder& b = s.b;
  b.audio_table(o.vo, "Assets/VO/en");
  b.audio_table(o.vo, "Assets/VO/radio");
  b.audio_table(o.music, "AudioTables/Music");
  b.audio_table(o.ui, "");
  b.audio_table(o.ui, "Assets/VO/missing");
  for (int i = 1; i <= 8; ++i) {
    b.data_file("Assets/VO/en/line_0" + std::to_string(i) + ".wav", size_for(s.sizes));
  }
  b.data_file("Assets/VO/en/sub/line_09.wav", size_for(s.sizes));
  b.data_file("Assets/VO/en/Line_10.WAV", size_for(s.sizes));
  b.data_file("Assets/VO/en/notes.txt", 300);
  b.data_file("Assets/VO/en/shared_01.wav", size_for(s.sizes));
  for (int i = 1; i <= 3; ++i) {
    b.data_file("Assets/VO/radio/radio_0" + std::to_string(i) + ".ogg", size_for(s.sizes));
  }
  b.data_file("Assets/VO/radio/shared_01.wav", size_for(s.sizes));
  b.data_file("AudioTables/Music/theme_a.wav", size_for(s.sizes));
  b.data_file("AudioTables/Music/theme_b.wav", size_for(s.sizes));
}

// The events the cases are built around: weapons, vehicles with presets and automation, nested
// and referenced ambience, UI, music and ProgrammerSound voice lines.
void add_designed_events(BaseBuilder& s, const BaseObjects& o) {
  ProjectBuilder& b = s.b;
  s.ev("Weapons/Guns", "Rifle",
       {.bank_ids = {o.weapons},
        .audio_file_ids = {s.af("sfx/weapons/rifle_01.wav"), s.af("sfx/weapons/rifle_02.wav")},
        .output_bus_id = o.sfx_bus});
  s.ev("Weapons/Guns", "Pistol",
       {.bank_ids = {o.weapons}, .audio_file_ids = {s.af("sfx/weapons/pistol.wav")}});
  const std::string shotgun_cached = s.af("sfx/weapons/shotgun_02.wav");
  s.ev("Weapons/Guns", "Shotgun",
       {.bank_ids = {o.weapons},
        .audio_file_ids = {s.af("sfx/weapons/shotgun_01.wav"), shotgun_cached,
                           s.af("sfx/weapons/shotgun_03.wav")}});
  b.cache_entry(shotgun_cached + ".pdc");
  s.ev("Weapons/Guns", "Sniper",
       {.bank_ids = {o.weapons},
        .audio_file_ids = {b.audio_file_metadata("sfx/weapons/sniper.wav")}});
  s.ev("Weapons/Guns", "Laser",
       {.bank_ids = {o.weapons}, .audio_file_ids = {s.af("sfx/weapons/laser.wav")}});
  s.ev("Weapons/Old", "Musket",
       {.bank_ids = {o.weapons}, .audio_file_ids = {s.af("sfx/weapons/musket.wav")}});
  s.ev("Vehicles/Tank", "Engine",
       {.bank_ids = {o.vehicles},
        .audio_file_ids = {s.af("sfx/vehicles/engine.wav")},
        .effect_preset_ids = {o.shared_comp},
        .parameter_preset_ids = {o.rpm}});
  s.ev("Vehicles/Tank", "Tracks",
       {.bank_ids = {o.vehicles}, .audio_file_ids = {s.af("sfx/vehicles/tracks.wav")}});
  s.ev("Vehicles/Tank", "Engine Load",
       {.bank_ids = {o.vehicles},
        .audio_file_ids = {s.af("sfx/vehicles/engine_load.wav")},
        .effect_preset_ids = {o.shared_comp}});
  const std::string forest = s.ev("Ambience", "Forest", {.bank_ids = {o.vehicles}});
  const std::string birds =
      b.event("Birds", forest, {.audio_file_ids = {s.af("sfx/ambience/birds.wav")}});
  b.def().find_event(forest)->event_sound_ids = {birds};
  const std::string water =
      s.ev("Ambience", "Water Loop", {.audio_file_ids = {s.af("sfx/ambience/water.wav")}});
  s.ev("Ambience", "River", {.bank_ids = {o.vehicles}, .event_sound_ids = {water}});
  s.ev("Ambience", "Wind",
       {.bank_ids = {o.vehicles},
        .audio_file_ids = {s.af("sfx/ambience/wind.wav")},
        .output_bus_id = o.old_bus});
  s.ev("Ambience", "Cave",
       {.bank_ids = {o.vehicles},
        .audio_file_ids = {s.af("sfx/ambience/cave.wav")},
        .effect_preset_ids = {o.old_reverb}});
  const std::array<std::pair<const char*, const char*>, 5> ui_events{{{"Click", "click"},
                                                                      {"Hover", "hover"},
                                                                      {"Menu Open", "menu open"},
                                                                      {"Back", "back"},
                                                                      {"Forward", "forward"}}};
  for (const auto& [name, asset] : ui_events) {
    s.ev("UI", name,
         {.bank_ids = {o.ui}, .audio_file_ids = {s.af("sfx/ui/" + std::string(asset) + ".wav")}});
  }
  s.ev("Music", "Stinger", {.bank_ids = {o.music}, .empty_multi_sounds = 1});
  s.ev("Music", "Theme",
       {.bank_ids = {o.music},
        .audio_file_ids = {s.af("music/theme_01.wav"), s.af("music/theme_02.wav")},
        .output_bus_id = o.music_bus});
  s.ev("Voice", "Radio Chatter",
       {.bank_ids = {o.vo},
        .programmer_keys = {"line_01", "line_02", "sub/line_09", "shared_01", "missing_key", ""},
        .effect_preset_ids = {o.radio_eq}});
  s.ev("Voice", "Unnamed", {.bank_ids = {o.vo}, .programmer_keys = {""}});
  s.ev("Voice", "Briefing", {.bank_ids = {o.vo}, .programmer_keys = {"line_03", "Line_10.WAV"}});
}

// Events whose names are not ASCII or are full of pattern characters.
void add_name_events(BaseBuilder& s, const BaseObjects& o) {
  const std::array<std::pair<const char*, const char*>, 6> names{{
      {"Взрыв (большой)", "sfx/names/взрыв.wav"},
      {"Ação", "sfx/names/ação.wav"},
      {"Shot (big) [v2].*+?", "sfx/names/shot (big) [v2].wav"},
      {"$1 ^price|{x}\\", "sfx/names/price$1.wav"},
      {"Tom & Jerry", "sfx/names/tom and jerry.wav"},
      {"\u29F8slash\uFF5Cbar", "sfx/names/\u29F8\uFF5C.wav"},
  }};
  for (const auto& [name, asset] : names) {
    s.ev("Names", name, {.bank_ids = {o.ui}, .audio_file_ids = {s.af(asset)}});
  }
}

// Ordinary events for the baseline's sample, cache entries, a lock file and a readme, and files
// that other tools rewrote: a byte-order mark, CRLF line ends, both.
void add_filler_and_odd_files(BaseBuilder& s, const BaseObjects& o,
                              const ScenarioOptions& options) {
  ProjectBuilder& b = s.b;
  std::vector<std::string> filler_audio;
  for (int i = 0; i < options.filler_events; ++i) {
    EventDef details;
    details.bank_ids = {i % 2 == 0 ? o.weapons : o.vehicles};
    int count = 1 + static_cast<int>(s.sizes.below(2));
    for (int k = 0; k < count; ++k) {
      details.audio_file_ids.push_back(s.af("sfx/filler/set_" + std::to_string(i / 20) + "/sound_" +
                                            std::to_string(i) + "_" + std::to_string(k) + ".wav"));
      filler_audio.push_back(details.audio_file_ids.back());
    }
    details.filler_effects = static_cast<int>(s.sizes.below(4));
    s.ev("Filler/Set " + std::to_string(i / 20), "Sound " + std::to_string(i), std::move(details));
  }
  if (!filler_audio.empty()) {
    b.cache_entry(filler_audio.front() + ".pdc");
    if (filler_audio.size() > 1) b.cache_entry(filler_audio[1] + ".PDC");
  }
  b.cache_entry("project.lock");
  b.raw_file("Readme.md", "# Game sounds\n\nActual Fmod Studio version - 2.02.15\n");

  b.style(event_file_path(event_at(b.def(), "Ambience/River").id), {.crlf = false, .bom = true});
  if (!filler_audio.empty()) {
    b.style(audio_file_file_path(filler_audio.front()), {.crlf = true, .bom = false});
  }
  if (options.filler_events > 1) {
    b.style(event_file_path(event_at(b.def(), "Filler/Set 0/Sound 1").id),
            {.crlf = true, .bom = true});
  }
}

// The game's update: revised, added, removed, re-identified and moved events, a dropped bus and
// preset, a new bank and voice line, a changed readme.
ProjectDef target_update(const ProjectDef& base, const BaseObjects& o) {
  ProjectBuilder t(base, "target");
  ProjectDef& s = t.def();
  event_at(s, "Vehicles/Tank/Engine").revision = 1;
  event_at(s, "Vehicles/Tank/Tracks").revision = 1;
  t.event(
      "Railgun", t.folder_path("Weapons/Guns"),
      {.bank_ids = {o.weapons}, .audio_file_ids = {t.audio_file("sfx/weapons/railgun.wav", 4096)}});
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
    theme.bank_ids.push_back(o.master_bank);
    t.style(event_file_path(theme.id), {.crlf = true, .bom = false});
  }
  event_at(s, "Weapons/Guns/Laser").folder_id = t.folder_path("Weapons/Energy");
  std::erase_if(s.buses, [&](const BusDef& x) { return x.id == o.old_bus; });
  event_at(s, "Ambience/Wind").output_bus_id = o.sfx_bus;
  std::erase_if(s.effect_presets, [&](const EffectPresetDef& x) { return x.id == o.old_reverb; });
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
  return t.take();
}

// The user's mod: edits of the base version made days after it was unpacked.
ProjectDef donor_edits(const ProjectDef& base, const BaseObjects& o) {
  ProjectBuilder d(base, "donor");
  ProjectDef& s = d.def();
  const std::string user_fx = d.bus("User FX", o.sfx_bus);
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
      if (p.id == o.shared_comp) e.automator_ids.push_back(p.automator_id);
    }
    e.revision = 1;
  }
  d.vca("User VCA");
  s.find_vca(o.sfx_vca)->revision = 1;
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
  return d.take();
}

}  // namespace

ScenarioDefs make_scenario_defs(std::uint64_t seed, const ScenarioOptions& options) {
  ProjectBuilder b(seed, "Game");
  Rng sizes(mix_seed(seed, "scenario-sizes"));
  BaseBuilder base{b, sizes};
  const BaseObjects objects = add_mixer_and_banks(b);
  add_audio_tables(base, objects);
  add_designed_events(base, objects);
  add_name_events(base, objects);
  add_filler_and_odd_files(base, objects, options);

  ScenarioDefs out;
  out.base = b.take();
  out.target = target_update(out.base, objects);
  out.donor = donor_edits(out.base, objects);
  for (ProjectDef* project : {&out.base, &out.target, &out.donor})
    project->indent = options.indent;
  return out;
}

}  // namespace tolvaric::fixturegen
