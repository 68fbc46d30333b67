#include "fixturegen/scale.h"
#include "support/json.h"

#include <chrono>
#include <cmath>
#include <set>

namespace tolvaric::fixturegen {

namespace {

std::size_t scaled(std::size_t n, double scale) {
  return static_cast<std::size_t>(std::llround(static_cast<double>(n) * scale));
}

std::uint64_t log_uniform(Rng& rng, std::uint64_t lo, std::uint64_t hi) {
  double a = std::log(static_cast<double>(std::max<std::uint64_t>(lo, 1)));
  double b = std::log(static_cast<double>(std::max(hi, lo + 1)));
  return static_cast<std::uint64_t>(std::exp(a + (b - a) * rng.unit()));
}

// A few names of the game's kind, so that paths hold spaces, non-ASCII letters and punctuation.
constexpr const char* kCategories[] = {"weapons",    "vehicles", "aircraft", "ambience",
                                       "ui",         "voice",    "music",    "impacts",
                                       "explosions", "crew",     "naval",    "environment"};
constexpr const char* kNameParts[] = {"shot", "reload", "loop",         "start",   "stop", "idle",
                                      "hit",  "near",   "far",          "engine",  "tail", "whoosh",
                                      "ação", "взрыв",  "rumble (low)", "step_01", "v2.1"};

}  // namespace

ProjectDef make_scale_def(double scale, std::uint64_t seed, const ScaleOptions& options) {
  ProjectBuilder b(seed, "WarSounds");
  Rng rng(mix_seed(seed, "scale"));
  const std::size_t event_count = std::max<std::size_t>(1, scaled(kGameEvents, scale));
  const std::size_t audio_count = std::max<std::size_t>(1, scaled(kGameAudioFiles, scale));
  const std::size_t table_count = std::max<std::size_t>(1, scaled(kGameAudioTables, scale));
  const std::size_t category_count = std::size(kCategories);
  b.def().events.reserve(event_count);
  b.def().audio_files.reserve(audio_count);
  b.def().data_files.reserve(audio_count + audio_count / 10 +
                             table_count * kGameTableFilesPerTable);

  // Banks: one per category and a few more; the VO banks hold the AudioTables.
  std::vector<std::string> banks;
  banks.reserve(category_count);
  for (const char* category : kCategories)
    banks.push_back(b.bank(category));
  const std::size_t extra_banks = std::max<std::size_t>(1, scaled(40, scale));
  for (std::size_t i = 0; i < extra_banks; ++i) {
    banks.push_back(b.bank(std::string(kCategories[i % category_count]) + "_" + std::to_string(i)));
  }
  std::vector<std::string> buses;
  for (std::size_t i = 0; i < std::max<std::size_t>(4, scaled(60, scale)); ++i) {
    buses.push_back(
        b.bus(std::string(kCategories[i % category_count]) + " bus " + std::to_string(i),
              buses.empty() || i % 5 == 0 ? std::string() : buses[rng.below(buses.size())]));
  }
  for (std::size_t i = 0; i < std::max<std::size_t>(2, scaled(12, scale)); ++i) {
    b.vca("VCA " + std::to_string(i));
  }
  for (std::size_t i = 0; i < std::max<std::size_t>(2, scaled(10, scale)); ++i) {
    b.snapshot("Snapshot " + std::to_string(i), {buses[rng.below(buses.size())]});
  }
  std::vector<std::string> effect_presets, parameter_presets;
  for (std::size_t i = 0; i < std::max<std::size_t>(2, scaled(20, scale)); ++i) {
    effect_presets.push_back(b.effect_preset("Effect preset " + std::to_string(i), i % 3 == 0));
  }
  for (std::size_t i = 0; i < std::max<std::size_t>(2, scaled(40, scale)); ++i) {
    parameter_presets.push_back(b.parameter_preset("Parameter " + std::to_string(i)));
  }

  // AudioTables with their source folders below Assets/VO.
  std::vector<std::vector<std::string>> table_keys(table_count);
  for (std::size_t t = 0; t < table_count; ++t) {
    const std::string& bank = banks[(t * 7) % banks.size()];
    const std::string dir = "Assets/VO/table_" + std::to_string(t);
    b.audio_table(bank, dir);
    for (std::size_t k = 0; k < kGameTableFilesPerTable; ++k) {
      std::string key = (k % 10 == 9 ? "sub/" : "") + std::string("line_") + std::to_string(t) +
                        "_" + std::to_string(k);
      b.data_file(dir + "/" + key + (k % 13 == 12 ? ".ogg" : ".wav"),
                  log_uniform(rng, options.min_asset_bytes, options.max_asset_bytes));
      table_keys[t].push_back(std::move(key));
    }
  }

  // Folders: category / group / optional sub-group.
  std::vector<std::string> folders;
  const std::size_t folder_count = std::max<std::size_t>(category_count, event_count / 12);
  for (std::size_t i = 0; i < folder_count; ++i) {
    std::string path = std::string(kCategories[i % category_count]) + "/group " +
                       std::to_string(i / category_count);
    if (i % 4 == 3) path += "/" + std::string(kNameParts[i % std::size(kNameParts)]);
    folders.push_back(b.folder_path(path));
  }

  // Events. Programmer events take keys from the tables; the others share the AudioFiles, one
  // at least each, the rest dealt out with a long tail as real projects have.
  const std::size_t programmer_events = event_count / 12;
  std::vector<std::size_t> singles(event_count, 0);
  std::size_t direct_events = event_count - programmer_events;
  std::size_t left = audio_count;
  for (std::size_t i = programmer_events; i < event_count && left > 0; ++i, --left)
    singles[i] = 1;
  while (left > 0 && direct_events > 0) {
    // Squaring the uniform number favours a few events with many sounds.
    double u = rng.unit();
    std::size_t i =
        programmer_events + static_cast<std::size_t>(u * u * static_cast<double>(direct_events));
    i = std::min(i, event_count - 1);
    ++singles[i];
    --left;
  }
  std::vector<std::string> event_ids;
  event_ids.reserve(event_count);
  std::size_t audio_index = 0;
  for (std::size_t i = 0; i < event_count; ++i) {
    EventDef e;
    const std::size_t category = i % category_count;
    e.bank_ids = {banks[category], banks[rng.below(banks.size())]};
    if (e.bank_ids[0] == e.bank_ids[1]) e.bank_ids.pop_back();
    if (i < programmer_events) {
      const auto& keys = table_keys[i % table_count];
      for (std::size_t k = 0, n = 1 + rng.below(4); k < n; ++k) {
        e.programmer_keys.push_back(keys[rng.below(keys.size())]);
      }
      e.bank_ids = {banks[((i % table_count) * 7) % banks.size()]};
    }
    for (std::size_t k = 0; k < singles[i]; ++k) {
      const std::string asset = std::string("sfx/") + kCategories[category] + "/" +
                                kNameParts[(i + k) % std::size(kNameParts)] + "_" +
                                std::to_string(audio_index) + ".wav";
      e.audio_file_ids.push_back(
          b.audio_file(asset, log_uniform(rng, options.min_asset_bytes, options.max_asset_bytes)));
      ++audio_index;
    }
    if (rng.chance(0.3)) e.output_bus_id = buses[rng.below(buses.size())];
    if (rng.chance(0.15))
      e.effect_preset_ids.push_back(effect_presets[rng.below(effect_presets.size())]);
    if (rng.chance(0.2)) {
      e.parameter_preset_ids.push_back(parameter_presets[rng.below(parameter_presets.size())]);
    }
    // Most event files are 4 to 10 KB; one in fifty is a large one of several tens of KB.
    double u = rng.unit();
    e.filler_effects = static_cast<int>(u * u * 10.0);
    if (rng.chance(0.02)) e.filler_effects += static_cast<int>(40 + rng.below(200));
    std::string name =
        std::string(kNameParts[rng.below(std::size(kNameParts))]) + " " + std::to_string(i);
    // One event in twenty is nested inside an earlier event.
    std::string parent = folders[rng.below(folders.size())];
    const bool nested = i > 20 && rng.chance(0.05);
    const std::size_t parent_index = nested ? rng.below(event_ids.size()) : 0;
    if (nested) parent = event_ids[parent_index];
    event_ids.push_back(b.event(std::move(name), parent, std::move(e)));
    // Events are appended in order, so an event's index in event_ids is its index in the def.
    if (nested) b.def().events[parent_index].event_sound_ids.push_back(event_ids.back());
  }
  // FMOD Studio keeps encoded copies of some AudioFiles in .cache.
  for (std::size_t i = 0; i < b.def().audio_files.size(); i += 10) {
    b.cache_entry(b.def().audio_files[i].id + ".pdc");
  }
  b.raw_file("Readme.md", "# War sounds\n\nActual Fmod Studio version - 2.02.22\n");
  return b.take();
}

ScaleCounts count_def(const ProjectDef& def) {
  ScaleCounts c;
  c.events = def.events.size();
  std::set<std::string> event_ids;
  for (const auto& e : def.events)
    event_ids.insert(e.id);
  for (const auto& e : def.events) {
    if (event_ids.contains(e.folder_id)) ++c.nested_events;
    if (!e.programmer_keys.empty()) ++c.programmer_events;
  }
  c.audio_files = def.audio_files.size();
  for (const auto& b : def.banks)
    c.audio_tables += b.audio_tables.size();
  c.banks = def.banks.size();
  c.event_folders = def.folders.size() + 1;
  for (const auto& f : def.data_files) {
    if (f.path.starts_with("Assets/")) {
      ++c.asset_files;
      c.asset_bytes += f.size;
      if (f.path.starts_with("Assets/VO/")) ++c.table_files;
    } else if (f.path.starts_with(".cache/") && f.path.ends_with(".pdc")) {
      ++c.cache_pdc;
    }
  }
  return c;
}

Json ScaleProject::to_json() const {
  Json j;
  j["root"] = root.string();
  j["scale"] = scale;
  j["seed"] = seed;
  j["events"] = counts.events;
  j["nestedEvents"] = counts.nested_events;
  j["programmerEvents"] = counts.programmer_events;
  j["audioFiles"] = counts.audio_files;
  j["assetFiles"] = counts.asset_files;
  j["tableFiles"] = counts.table_files;
  j["audioTables"] = counts.audio_tables;
  j["banks"] = counts.banks;
  j["eventFolders"] = counts.event_folders;
  j["cachePdc"] = counts.cache_pdc;
  j["assetBytes"] = counts.asset_bytes;
  j["files"] = files;
  j["bytes"] = bytes;
  j["writeSeconds"] = write_seconds;
  return j;
}

std::expected<ScaleProject, std::string> make_scale_project(const std::filesystem::path& folder,
                                                            double scale, std::uint64_t seed,
                                                            const ScaleOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  const ProjectDef def = make_scale_def(scale, seed, options);
  FileTimes times;
  times.default_ms = options.time_ms;
  auto written = write_project(def, folder, times);
  if (!written) return std::unexpected(written.error());
  ScaleProject p;
  p.root = folder;
  p.scale = scale;
  p.seed = seed;
  p.counts = count_def(def);
  p.files = written->files.size();
  p.bytes = written->bytes;
  p.write_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return p;
}

}  // namespace tolvaric::fixturegen
