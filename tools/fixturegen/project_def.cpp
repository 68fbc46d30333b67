/*
 * Finds objects in a ProjectDef, derives ids and paths, and fills a def through ProjectBuilder. A
 * builder method that creates a metadata object draws a GUID from the builder's one stream, stores
 * a plain struct in def_ and returns the id, so the order of calls decides which object gets which
 * id. Relations between objects are id strings that nothing here checks. Root ids come from the
 * seed and a label instead, and so do not depend on that order.
 */
#include "fixturegen/project_def.h"

#include <algorithm>
#include <ranges>
#include <set>
#include <utility>

namespace tolvaric::fixturegen {

namespace {

// The result points into the vector, so appending to the same list may leave it dangling; look the
// object up again after such a call. An unknown id gives null, and among duplicates the first one
// wins.
template <typename T>
T* find_by_id(std::vector<T>& items, const std::string& id) {
  auto it = std::find_if(items.begin(), items.end(), [&](const T& x) { return x.id == id; });
  return it == items.end() ? nullptr : &*it;
}

}  // namespace

EventDef* ProjectDef::find_event(const std::string& id) {
  return find_by_id(events, id);
}
const EventDef* ProjectDef::find_event(const std::string& id) const {
  // The cast lets the const overload share the helper, which changes nothing; the caller still
  // gets a pointer to const.
  return find_by_id(const_cast<std::vector<EventDef>&>(events), id);
}
FolderDef* ProjectDef::find_folder(const std::string& id) {
  return find_by_id(folders, id);
}
AudioFileDef* ProjectDef::find_audio_file(const std::string& id) {
  return find_by_id(audio_files, id);
}
BankDef* ProjectDef::find_bank(const std::string& id) {
  return find_by_id(banks, id);
}
BusDef* ProjectDef::find_bus(const std::string& id) {
  return find_by_id(buses, id);
}
VcaDef* ProjectDef::find_vca(const std::string& id) {
  return find_by_id(vcas, id);
}
DataFileDef* ProjectDef::find_data_file(const std::string& path) {
  // Data files have no id, so the full path is the key: the asset of audio_file("a/b.wav") is
  // found as "Assets/a/b.wav".
  auto it = std::find_if(data_files.begin(), data_files.end(),
                         [&](const DataFileDef& f) { return f.path == path; });
  return it == data_files.end() ? nullptr : &*it;
}

// Collects names from the event upwards and turns them round at the end.
std::string ProjectDef::event_path(const EventDef& event) const {
  std::vector<std::string> parts{event.name};
  std::set<std::string> seen;
  std::string parent = event.folder_id;
  // Inserting into seen fails for an id already visited, so a loop of parents ends the walk
  // instead of running forever.
  while (!parent.empty() && seen.insert(parent).second) {
    auto* def = const_cast<ProjectDef*>(this);
    // A parent id may name a folder or, for a nested event, another event, so both lists are
    // searched.
    if (const FolderDef* f = def->find_folder(parent)) {
      parts.push_back(f->name);
      parent = f->parent_id;
    } else if (const EventDef* e = find_event(parent)) {
      parts.push_back(e->name);
      parent = e->folder_id;
    } else {
      // An id found in neither list ends the path at the names gathered so far.
      break;
    }
  }
  std::string path;
  // For the event "Shot" in "Guns" in "Weapons", parts holds Shot, Guns, Weapons and the result is
  // "Weapons/Guns/Shot".
  for (const auto& part : std::ranges::reverse_view(parts)) {
    if (part.empty()) continue;
    if (!path.empty()) path += '/';
    path += xml_escape(part);
  }
  return path;
}

std::string event_file_path(const std::string& id) {
  return "Metadata/Event/" + id + ".xml";
}
std::string audio_file_file_path(const std::string& id) {
  return "Metadata/AudioFile/" + id + ".xml";
}

// A fresh generator for each call makes the result depend on the seed and label alone, not on
// earlier calls.
std::string derived_guid(std::uint64_t seed, std::string_view label) {
  Rng rng(mix_seed(seed, label));
  return guid_text(rng);
}

// Each id has its own label, so a new root object can be added without moving the others. Changing
// a label changes that id in the projects of every seed.
RootIds make_root_ids(std::uint64_t seed) {
  auto g = [&](std::string_view label) { return derived_guid(seed, label); };
  RootIds r;
  r.master_event_folder = g("root:event-folder");
  r.master_bank_folder = g("root:bank-folder");
  r.master_asset_folder = g("root:asset-folder");
  r.master_effect_preset_folder = g("root:effect-preset-folder");
  r.master_parameter_preset_folder = g("root:parameter-preset-folder");
  r.master_sandbox_folder = g("root:sandbox-folder");
  r.master_tag_folder = g("root:tag-folder");
  r.profiler_folder = g("root:profiler-folder");
  r.mixer = g("root:mixer");
  r.master_bus = g("root:master-bus");
  r.snapshot_list = g("root:snapshot-list");
  r.platform = g("root:platform");
  r.workspace = g("root:workspace");
  r.encoding_setting = g("root:encoding-setting");
  r.mixer_view = g("root:mixer-view");
  r.master_bank = g("root:master-bank");
  return r;
}

// The master bank takes its id from the roots rather than from guids_, so it uses up nothing of
// the stream.
ProjectBuilder::ProjectBuilder(std::uint64_t seed, std::string name) : guids_(seed) {
  def_.seed = seed;
  def_.name = std::move(name);
  def_.roots = make_root_ids(seed);
  def_.banks.push_back(BankDef{def_.roots.master_bank, "Master", true, {}, 0});
}

// Reading def_.seed here relies on def_ being declared before guids_ in the class, as members are
// initialised in that order.
ProjectBuilder::ProjectBuilder(ProjectDef def, std::string_view id_stream)
    : def_(std::move(def)), guids_(mix_seed(def_.seed, id_stream)) {
  // Rebuild the path lookup so that folder_path finds the folders the def already has.
  std::map<std::string, std::string> path_by_id;
  // A child may be listed before its parent, so passes repeat until one adds nothing. With C under
  // B under A listed as C, B, A, the passes add A, then B, then C, and the fourth stops. Folders
  // with an unknown parent or in a loop stay out of the lookup.
  for (bool progress = true; progress;) {
    progress = false;
    for (const auto& f : def_.folders) {
      if (path_by_id.contains(f.id)) continue;
      std::string parent_path;
      if (!f.parent_id.empty()) {
        auto it = path_by_id.find(f.parent_id);
        if (it == path_by_id.end()) continue;
        parent_path = it->second + "/";
      }
      path_by_id[f.id] = parent_path + f.name;
      // When two folders share a path, emplace keeps the first one resolved.
      folder_ids_by_path_.emplace(parent_path + f.name, f.id);
      progress = true;
    }
  }
}

std::string ProjectBuilder::folder(std::string name, std::string parent_id) {
  std::string id = new_id();
  def_.folders.push_back(FolderDef{id, std::move(name), std::move(parent_id)});
  return id;
}

// Looks up each longer prefix in turn, so "A/B" checks "A" and then "A/B". Empty parts are
// skipped, which makes "A//B/" the same as "A/B"; an empty path returns an empty id, meaning the
// master folder.
std::string ProjectBuilder::folder_path(std::string_view path) {
  std::string parent;
  std::string sofar;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string part(path.substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    sofar += (sofar.empty() ? "" : "/") + part;
    auto it = folder_ids_by_path_.find(sofar);
    if (it == folder_ids_by_path_.end()) {
      std::string id = folder(part, parent);
      // folder() does not record paths, so the new id is entered here for the next calls to find.
      it = folder_ids_by_path_.emplace(sofar, id).first;
    }
    parent = it->second;
  }
  return parent;
}

std::string ProjectBuilder::bank(std::string name) {
  std::string id = new_id();
  def_.banks.push_back(BankDef{id, std::move(name), false, {}, 0});
  return id;
}

std::string ProjectBuilder::audio_table(const std::string& bank_id, std::string source_directory,
                                        bool include_sub_directories) {
  // The id is drawn before the bank is looked up, so the stream advances equally whether or not
  // the bank exists.
  std::string id = new_id();
  if (BankDef* b = def_.find_bank(bank_id)) {
    b->audio_tables.push_back(
        AudioTableDef{id, std::move(source_directory), include_sub_directories});
  }
  return id;
}

std::string ProjectBuilder::audio_file(std::string asset_path, std::uint64_t asset_bytes) {
  // This copy of asset_path has to be made before the next line moves the string away.
  def_.data_files.push_back(DataFileDef{"Assets/" + asset_path, asset_bytes, 0});
  return audio_file_metadata(std::move(asset_path));
}

std::string ProjectBuilder::audio_file_metadata(std::string asset_path) {
  std::string id = new_id();
  AudioFileDef a;
  a.id = id;
  a.asset_path = std::move(asset_path);
  def_.audio_files.push_back(std::move(a));
  return id;
}

// The id, name and folder in details are overwritten; its other fields are kept.
std::string ProjectBuilder::event(std::string name, std::string folder_id, EventDef details) {
  details.id = new_id();
  details.name = std::move(name);
  details.folder_id = std::move(folder_id);
  def_.events.push_back(std::move(details));
  return def_.events.back().id;
}

std::string ProjectBuilder::bus(std::string name, std::string output_id) {
  std::string id = new_id();
  def_.buses.push_back(BusDef{id, std::move(name), std::move(output_id), false, 0});
  return id;
}

std::string ProjectBuilder::return_bus(std::string name, std::string output_id) {
  std::string id = new_id();
  def_.buses.push_back(BusDef{id, std::move(name), std::move(output_id), true, 0});
  return id;
}

std::string ProjectBuilder::vca(std::string name) {
  std::string id = new_id();
  def_.vcas.push_back(VcaDef{id, std::move(name), 0});
  return id;
}

std::string ProjectBuilder::snapshot(std::string name, std::vector<std::string> bus_ids) {
  std::string id = new_id();
  def_.snapshots.push_back(SnapshotDef{id, std::move(name), std::move(bus_ids), 0});
  return id;
}

// An automator takes one more id from the stream, so switching it on shifts the ids of objects
// created later.
std::string ProjectBuilder::effect_preset(std::string name, bool with_automator) {
  EffectPresetDef p;
  p.id = new_id();
  p.name = std::move(name);
  p.effect_id = new_id();
  if (with_automator) p.automator_id = new_id();
  def_.effect_presets.push_back(std::move(p));
  return def_.effect_presets.back().id;
}

std::string ProjectBuilder::parameter_preset(std::string name) {
  ParameterPresetDef p;
  p.id = new_id();
  p.name = std::move(name);
  p.parameter_id = new_id();
  def_.parameter_presets.push_back(std::move(p));
  return def_.parameter_presets.back().id;
}

void ProjectBuilder::data_file(std::string path, std::uint64_t size) {
  def_.data_files.push_back(DataFileDef{std::move(path), size, 0});
}

void ProjectBuilder::cache_entry(std::string name) {
  def_.data_files.push_back(DataFileDef{".cache/" + std::move(name), 64, 0});
}

void ProjectBuilder::raw_file(std::string path, std::string bytes) {
  def_.raw_files.push_back(RawFileDef{std::move(path), std::move(bytes)});
}

// The key has to equal the path that plan_files gives the file, for example event_file_path(id); a
// second call for one path replaces the first.
void ProjectBuilder::style(const std::string& relative_path, TextStyle style) {
  def_.styles[relative_path] = std::move(style);
}

}  // namespace tolvaric::fixturegen
