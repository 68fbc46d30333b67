/*
 * Turns a ProjectDef into the bytes of its files. plan_files lists a FileJob for each file with
 * its path, kind and position in the matching list; render_file picks a renderer by kind, which
 * builds XmlObjects that render_objects turns into text, while data and raw files yield their
 * bytes directly. render_project runs both steps into a map. Jobs refer to the def by position, so
 * its lists must not change between planning and rendering. No generator state is shared between
 * files, so they can be rendered in any order.
 */
#include "fixturegen/project_render.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <set>

namespace tolvaric::fixturegen {

namespace {

// std::to_chars writes the shortest text that reads back as the same double and ignores the
// locale, so files do not vary with the machine's settings. Whole values carry no decimal point:
// -12.0 becomes "-12".
std::string num(double v) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// Callers cast to std::int64_t because a plain int would convert equally well to either overload
// and make the call ambiguous.
std::string num(std::int64_t v) {
  return std::to_string(v);
}

// Ids of the objects inside one file come from a stream seeded by the file's own object, so an
// object renders identically in every project that holds it unchanged.
class LocalIds {
 public:
  // The owner text starts with the kind, as in "event:" plus the id, so objects of different kinds
  // get separate streams even with equal ids.
  LocalIds(std::uint64_t seed, std::string_view owner) : rng_(mix_seed(seed, owner)) {}
  std::string next() { return guid_text(rng_); }
  // This is the generator next() uses too, so drawing a property value also moves the ids that
  // follow.
  Rng& rng() { return rng_; }

 private:
  Rng rng_;
};

// Unused property slots are null and are skipped when the effect is built.
struct EffectTemplate {
  const char* cls;
  std::array<const char*, 4> props;
};

// Effect classes seen on real event buses, with properties FMOD Studio writes for them.
constexpr std::array<EffectTemplate, 6> kFillerEffects{{
    {"ThreeEQEffect", {"lowGain", "midGain", "highGain", nullptr}},
    {"CompressorEffect", {"threshold", "ratio", "attackTime", "releaseTime"}},
    {"PitchShifterEffect", {"pitch", "fftSize", nullptr, nullptr}},
    {"DelayEffect", {"delayTime", "feedback", "wetLevel", "dryLevel"}},
    {"SFXReverbEffect", {"decayTime", "earlyDelay", "lateDelay", "wetLevel"}},
    {"LowpassEffect", {"cutoff", "resonance", nullptr, nullptr}},
}};

// The index wraps round the table of six, so k = 7 gives entry 1, the CompressorEffect. Dividing
// the drawn integer by 8 gives values that a double holds exactly and that print short: a draw of
// 13 becomes "1.625".
XmlObject filler_effect(LocalIds& ids, int k) {
  const EffectTemplate& t = kFillerEffects[static_cast<std::size_t>(k) % kFillerEffects.size()];
  XmlObject o{t.cls, ids.next(), {}, {}};
  for (const char* p : t.props) {
    if (p == nullptr) continue;
    o.prop(p, num(static_cast<double>(ids.rng().between(-240, 240)) / 8.0));
  }
  return o;
}

// Draws the ids of the fixed parts first, then builds tracks, proxies, automation and effects
// while gathering their ids, since objects such as the Event name others that are written later.
// The order of the draws is separate from the order of the output: moving an output line keeps the
// ids, whereas a draw added in the middle changes the ids drawn after it.
std::vector<XmlObject> render_event(const ProjectDef& def, const EventDef& e) {
  LocalIds ids(def.seed, "event:" + e.id);
  // Each variable's initialiser is complete before the next one starts, so the draws run left to
  // right. As arguments of one function call their order would be unspecified.
  const std::string mixer = ids.next(), master_track = ids.next(), mixer_input = ids.next();
  const std::string auto_props = ids.next(), marker = ids.next(), timeline = ids.next();
  const std::string emm = ids.next(), mi_chain = ids.next(), mi_panner = ids.next();
  const std::string mi_fader = ids.next(), emm_chain = ids.next(), emm_panner = ids.next();
  const std::string emm_fader = ids.next();

  // modules holds the ids the GroupTrack refers to, and objects the instruments to write. They
  // differ when a MultiSound stands between the track and its SingleSounds.
  struct Track {
    std::vector<std::string> modules;
    std::vector<XmlObject> objects;
    std::string id, group, chain, panner, fader;
  };
  std::vector<Track> tracks;
  // The reference is valid only until the next new_track call, because emplace_back may move the
  // tracks. Each block below therefore takes its own and finishes with it.
  auto new_track = [&]() -> Track& {
    Track& t = tracks.emplace_back();
    t.id = ids.next();
    t.group = ids.next();
    t.chain = ids.next();
    t.panner = ids.next();
    t.fader = ids.next();
    return t;
  };

  // Audio files, programmer sounds and event sounds get a track each, and only if the event has
  // some.
  if (!e.audio_file_ids.empty()) {
    Track& t = new_track();
    std::vector<std::string> singles;
    for (const auto& af : e.audio_file_ids) {
      XmlObject s{"SingleSound", ids.next(), {}, {}};
      singles.push_back(s.id);
      s.rel("audioFile", af);
      t.objects.push_back(std::move(s));
    }
    // With three audio files the track refers to one MultiSound and holds four objects; with
    // multi_sound off it refers to the three SingleSounds directly. A single file never gets a
    // MultiSound here.
    if (e.multi_sound && singles.size() > 1) {
      XmlObject m{"MultiSound", ids.next(), {}, {}};
      m.rel("sounds", singles);
      t.modules.push_back(m.id);
      // The MultiSound draws its id after its sounds but is written before them.
      t.objects.insert(t.objects.begin(), std::move(m));
    } else {
      t.modules = singles;
    }
  }
  if (!e.programmer_keys.empty()) {
    Track& t = new_track();
    for (const auto& key : e.programmer_keys) {
      XmlObject p{"ProgrammerSound", ids.next(), {}, {}};
      // An empty key leaves the name out but still yields an instrument.
      if (!key.empty()) p.prop("name", xml_escape(key));
      t.modules.push_back(p.id);
      t.objects.push_back(std::move(p));
    }
  }
  if (!e.event_sound_ids.empty()) {
    Track& t = new_track();
    for (const auto& nested : e.event_sound_ids) {
      XmlObject s{"EventSound", ids.next(), {}, {}};
      s.rel("event", nested);
      t.modules.push_back(s.id);
      t.objects.push_back(std::move(s));
    }
  }
  // Empty MultiSounds join the last track and open one only if there is none, so an event with
  // nothing but three of them has one track with three modules.
  for (int i = 0; i < e.empty_multi_sounds; ++i) {
    Track& t = tracks.empty() ? new_track() : tracks.back();
    XmlObject m{"MultiSound", ids.next(), {}, {}};
    t.modules.push_back(m.id);
    t.objects.push_back(std::move(m));
  }

  // The ids are kept apart from the objects because the Event lists them before the proxies
  // themselves are written.
  std::vector<std::string> proxies;
  std::vector<XmlObject> proxy_objects;
  for (const auto& preset : e.parameter_preset_ids) {
    XmlObject p{"ParameterProxy", ids.next(), {}, {}};
    p.rel("preset", preset);
    proxies.push_back(p.id);
    proxy_objects.push_back(std::move(p));
  }
  std::vector<std::string> automation_tracks;
  std::vector<XmlObject> automation_objects;
  for (const auto& automator : e.automator_ids) {
    XmlObject a{"AutomationTrack", ids.next(), {}, {}};
    a.rel("automator", automator);
    automation_tracks.push_back(a.id);
    automation_objects.push_back(std::move(a));
  }

  std::vector<std::string> group_tracks;
  group_tracks.reserve(tracks.size());
  for (const auto& t : tracks)
    group_tracks.push_back(t.id);

  std::vector<XmlObject> out;
  // This is only an estimate to save reallocations; a wrong figure does not affect the result.
  out.reserve(24 + 6 * tracks.size() + static_cast<std::size_t>(e.filler_effects));
  XmlObject ev{"Event", e.id, {}, {}};
  ev.prop("name", xml_escape(e.name)).prop("outputFormat", "1");
  // An empty folder id stands for the master folder, and the id has to be filled in here so that
  // the relation has a target.
  ev.rel("folder", e.folder_id.empty() ? def.roots.master_event_folder : e.folder_id);
  ev.rel("mixer", mixer).rel("masterTrack", master_track).rel("mixerInput", mixer_input);
  ev.rel("automatableProperties", auto_props).rel("markerTracks", marker);
  ev.rel("groupTracks", group_tracks).rel("timeline", timeline).rel("parameters", proxies);
  ev.rel("banks", e.bank_ids);
  out.push_back(std::move(ev));

  out.push_back(XmlObject{"EventMixer", mixer, {}, {}}.rel("masterBus", emm));
  out.push_back(XmlObject{"MasterTrack", master_track, {}, {}}
                    .rel("automationTracks", automation_tracks)
                    .rel("mixerGroup", emm));
  // This object links the event to the project mixer, with the master bus as the output when the
  // event names no bus.
  out.push_back(
      XmlObject{"MixerInput", mixer_input, {}, {}}
          .rel("effectChain", mi_chain)
          .rel("panner", mi_panner)
          .rel("output", e.output_bus_id.empty() ? def.roots.master_bus : e.output_bus_id));
  out.push_back(XmlObject{"EventAutomatableProperties", auto_props, {}, {}});
  out.push_back(XmlObject{"MarkerTrack", marker, {}, {}});
  for (const auto& t : tracks) {
    out.push_back(
        XmlObject{"GroupTrack", t.id, {}, {}}.rel("modules", t.modules).rel("mixerGroup", t.group));
  }
  out.push_back(XmlObject{"Timeline", timeline, {}, {}}.prop("isProxyEnabled", "false"));
  for (auto& p : proxy_objects)
    out.push_back(std::move(p));

  XmlObject master{"EventMixerMaster", emm, {}, {}};
  // Revision 0 writes no volume, and each further one lowers it by a half, so revision 2 gives
  // "-1" and the bytes change with every step.
  if (e.revision > 0) master.prop("volume", num(-0.5 * static_cast<double>(e.revision)));
  master.rel("effectChain", emm_chain).rel("panner", emm_panner).rel("mixer", mixer);
  out.push_back(std::move(master));

  // Only the instrument objects are moved out of the tracks; the loops below still need the ids of
  // group, chain, panner and fader.
  for (auto& t : tracks) {
    for (auto& o : t.objects)
      out.push_back(std::move(o));
  }
  // Names count from 1 in track order: "Audio 1", "Audio 2".
  int n = 1;
  for (const auto& t : tracks) {
    out.push_back(XmlObject{"EventMixerGroup", t.group, {}, {}}
                      .prop("name", "Audio " + std::to_string(n++))
                      .rel("effectChain", t.chain)
                      .rel("panner", t.panner)
                      .rel("output", emm));
  }
  out.push_back(XmlObject{"MixerBusEffectChain", mi_chain, {}, {}}.rel("effects", mi_fader));
  out.push_back(XmlObject{"MixerBusPanner", mi_panner, {}, {}});

  // The chain lists the fader first, then the preset proxies, then the filler effects.
  std::vector<std::string> master_effects{emm_fader};
  std::vector<XmlObject> effect_objects;
  for (const auto& preset : e.effect_preset_ids) {
    XmlObject p{"ProxyEffect", ids.next(), {}, {}};
    p.prop("inputFormat", "1").rel("preset", preset);
    master_effects.push_back(p.id);
    effect_objects.push_back(std::move(p));
  }
  // Filler effects draw from the stream last, so another filler count leaves the other ids in the
  // file as they were.
  for (int k = 0; k < e.filler_effects; ++k) {
    XmlObject f = filler_effect(ids, k);
    master_effects.push_back(f.id);
    effect_objects.push_back(std::move(f));
  }
  out.push_back(XmlObject{"MixerBusEffectChain", emm_chain, {}, {}}.rel("effects", master_effects));
  out.push_back(XmlObject{"MixerBusPanner", emm_panner, {}, {}});
  for (const auto& t : tracks) {
    out.push_back(XmlObject{"MixerBusEffectChain", t.chain, {}, {}}.rel("effects", t.fader));
    out.push_back(XmlObject{"MixerBusPanner", t.panner, {}, {}});
  }
  out.push_back(XmlObject{"MixerBusFader", mi_fader, {}, {}});
  out.push_back(XmlObject{"MixerBusFader", emm_fader, {}, {}});
  for (const auto& t : tracks)
    out.push_back(XmlObject{"MixerBusFader", t.fader, {}, {}});
  for (auto& o : effect_objects)
    out.push_back(std::move(o));
  for (auto& o : automation_objects)
    out.push_back(std::move(o));
  return out;
}

// A bus's effect chain, panner and fader, as every mixer strip has them.
void add_strip(std::vector<XmlObject>& out, XmlObject& strip, LocalIds& ids) {
  // Draws the three ids, adds the chain and panner relations to the strip and appends the parts to
  // out. The fader is reached through the chain, so the strip does not refer to it.
  const std::string chain = ids.next(), panner = ids.next(), fader = ids.next();
  strip.rel("effectChain", chain).rel("panner", panner);
  out.push_back(XmlObject{"MixerBusEffectChain", chain, {}, {}}.rel("effects", fader));
  out.push_back(XmlObject{"MixerBusPanner", panner, {}, {}});
  out.push_back(XmlObject{"MixerBusFader", fader, {}, {}});
}

// The volume follows the revision, so revision 3 gives "-3" and revision 0 leaves the property
// out.
std::vector<XmlObject> render_bus(const ProjectDef& def, const BusDef& b) {
  LocalIds ids(def.seed, "bus:" + b.id);
  std::vector<XmlObject> out;
  XmlObject bus{b.is_return ? "MixerReturn" : "MixerGroup", b.id, {}, {}};
  if (b.revision > 0) bus.prop("volume", num(-1.0 * static_cast<double>(b.revision)));
  bus.prop("name", xml_escape(b.name));
  // The parts wait in their own vector because the bus has to be first in the file, yet is
  // complete only after add_strip and the output relation.
  std::vector<XmlObject> parts;
  add_strip(parts, bus, ids);
  bus.rel("output", b.output_id.empty() ? def.roots.master_bus : b.output_id);
  out.push_back(std::move(bus));
  for (auto& p : parts)
    out.push_back(std::move(p));
  return out;
}

// Writes five fixed objects and two for each bus, so a snapshot of two buses has nine. The ids in
// the Snapshot's lists are gathered first, since that object leads the file.
std::vector<XmlObject> render_snapshot(const ProjectDef& def, const SnapshotDef& s) {
  LocalIds ids(def.seed, "snapshot:" + s.id);
  const std::string props = ids.next(), marker = ids.next(), timeline = ids.next();
  const std::string master_track = ids.next();
  std::vector<std::string> property_ids, track_ids;
  std::vector<XmlObject> rest;
  // The value is written at every revision: "-10" at 0 and "-12" at 2.
  for (const auto& bus : s.bus_ids) {
    XmlObject p{"SnapshotProperty", ids.next(), {}, {}};
    p.prop("propertyName", "volume")
        .prop("value", num(-10.0 - static_cast<double>(s.revision)))
        .rel("automatableObject", bus);
    property_ids.push_back(p.id);
    rest.push_back(std::move(p));
  }
  // A second loop, rather than one that makes both objects, keeps the properties together ahead of
  // the tracks and fixes the order in which their ids are drawn.
  for (const auto& bus : s.bus_ids) {
    XmlObject t{"SnapshotTrack", ids.next(), {}, {}};
    t.rel("mixerStrip", bus);
    track_ids.push_back(t.id);
    rest.push_back(std::move(t));
  }
  std::vector<XmlObject> out;
  out.push_back(XmlObject{"Snapshot", s.id, {}, {}}
                    .prop("name", xml_escape(s.name))
                    .rel("mixer", def.roots.mixer)
                    .rel("automatableProperties", props)
                    .rel("markerTracks", marker)
                    .rel("timeline", timeline)
                    .rel("snapshotMasterTrack", master_track)
                    .rel("snapshotProperties", property_ids)
                    .rel("snapshotTracks", track_ids));
  out.push_back(XmlObject{"EventAutomatableProperties", props, {}, {}});
  out.push_back(XmlObject{"MarkerTrack", marker, {}, {}});
  out.push_back(XmlObject{"Timeline", timeline, {}, {}});
  out.push_back(XmlObject{"SnapshotMasterTrack", master_track, {}, {}});
  for (auto& o : rest)
    out.push_back(std::move(o));
  return out;
}

// The effect and automator ids come from the def because events refer to the automator from their
// own files. Only the curve and its points, which nothing outside this file names, get local ids.
std::vector<XmlObject> render_effect_preset(const ProjectDef& def, const EffectPresetDef& p) {
  LocalIds ids(def.seed, "effect-preset:" + p.id);
  std::vector<XmlObject> out;
  out.push_back(XmlObject{"EffectPreset", p.id, {}, {}}
                    .prop("name", xml_escape(p.name))
                    .rel("folder", def.roots.master_effect_preset_folder)
                    .rel("effect", p.effect_id));
  XmlObject effect{"CompressorEffect", p.effect_id, {}, {}};
  // Each revision lowers the threshold by one, from "-12" at revision 0 to "-13" at 1.
  effect.prop("threshold", num(-12.0 - static_cast<double>(p.revision)))
      .prop("ratio", "4")
      .rel("automators", p.automator_id);
  out.push_back(std::move(effect));
  // The automator drives the same threshold property along a curve of two points, from -30 at
  // position 0 to 0 at position 1.
  if (!p.automator_id.empty()) {
    const std::string curve = ids.next(), a = ids.next(), b = ids.next();
    out.push_back(XmlObject{"Automator", p.automator_id, {}, {}}
                      .prop("nameOfPropertyBeingAutomated", "threshold")
                      .rel("automationCurves", curve));
    out.push_back(XmlObject{"AutomationCurve", curve, {}, {}}.rel("automationPoints",
                                                                  std::vector<std::string>{a, b}));
    out.push_back(
        XmlObject{"AutomationPoint", a, {}, {}}.prop("position", "0").prop("value", "-30"));
    out.push_back(XmlObject{"AutomationPoint", b, {}, {}}.prop("position", "1").prop("value", "0"));
  }
  return out;
}

// Both ids are in the def, so no local stream is needed. The revision serves as the initial value,
// which makes each one give other bytes.
std::vector<XmlObject> render_parameter_preset(const ProjectDef& def, const ParameterPresetDef& p) {
  std::vector<XmlObject> out;
  out.push_back(XmlObject{"ParameterPreset", p.id, {}, {}}
                    .prop("name", xml_escape(p.name))
                    .rel("folder", def.roots.master_parameter_preset_folder)
                    .rel("parameter", p.parameter_id));
  out.push_back(XmlObject{"GameParameter", p.parameter_id, {}, {}}
                    .prop("isGlobal", "true")
                    .prop("initialValue", num(static_cast<std::int64_t>(p.revision)))
                    .prop("seekSpeed", "1"));
  return out;
}

std::vector<XmlObject> render_bank(const ProjectDef& def, const BankDef& b) {
  std::vector<XmlObject> out;
  XmlObject bank{"Bank", b.id, {}, {}};
  bank.prop("name", xml_escape(b.name));
  if (b.master) bank.prop("isMasterBank", "true");
  // The notes text, "r2" for revision 2, changes the bytes while the name and tables stay the
  // same.
  if (b.revision > 0) bank.prop("notes", "r" + std::to_string(b.revision));
  bank.rel("folder", def.roots.master_bank_folder);
  std::vector<std::string> tables;
  tables.reserve(b.audio_tables.size());
  for (const auto& t : b.audio_tables)
    tables.push_back(t.id);
  // The tables are written in the same file after the bank, which refers to them by the ids that
  // ProjectBuilder::audio_table returned.
  bank.rel("audioTables", tables);
  out.push_back(std::move(bank));
  for (const auto& t : b.audio_tables) {
    // FMOD Studio leaves an empty property out rather than writing an empty value.
    XmlObject table{"AudioTable", t.id, {}, {}};
    if (!t.source_directory.empty()) table.prop("sourceDirectory", xml_escape(t.source_directory));
    table.prop("includeSubDirectories", t.include_sub_directories ? "true" : "false");
    out.push_back(std::move(table));
  }
  return out;
}

// The sound figures come from the def and are not read from the asset. Each revision adds a
// quarter of a second, so the default length of 1.0 becomes "1.5" at revision 2.
std::vector<XmlObject> render_audio_file(const ProjectDef& def, const AudioFileDef& a) {
  XmlObject o{"AudioFile", a.id, {}, {}};
  o.prop("assetPath", xml_escape(a.asset_path));
  if (a.streaming) o.prop("isStreaming", "true");
  o.prop("frequencyInKHz", num(static_cast<std::int64_t>(a.frequency_khz)))
      .prop("channelCount", num(static_cast<std::int64_t>(a.channels)))
      .prop("length", num(a.length_s + 0.25 * static_cast<double>(a.revision)))
      .rel("masterAssetFolder", def.roots.master_asset_folder);
  return {std::move(o)};
}

// The fixed GUID-named files: folder kind, class, id, extra properties.
struct RootObject {
  // The directory below Metadata/ that the file goes into.
  const char* folder;
  const char* cls;
  // A pointer to member lets the constant table say which id to use although the ids themselves
  // vary with the seed.
  std::string RootIds::*id;
};

// A position in this table is the index of a kRootObject job, used by both plan_files and
// render_root_object. The declared size has to match the rows: a larger one would leave entries
// with null pointers at the end.
constexpr std::array<RootObject, 11> kRootObjects{{
    {"EventFolder", "MasterEventFolder", &RootIds::master_event_folder},
    {"BankFolder", "MasterBankFolder", &RootIds::master_bank_folder},
    {"Asset", "MasterAssetFolder", &RootIds::master_asset_folder},
    {"EffectPresetFolder", "MasterEffectPresetFolder", &RootIds::master_effect_preset_folder},
    {"ParameterPresetFolder", "MasterParameterPresetFolder",
     &RootIds::master_parameter_preset_folder},
    {"SandboxFolder", "MasterSandboxFolder", &RootIds::master_sandbox_folder},
    {"ProfilerFolder", "ProfilerSessionFolder", &RootIds::profiler_folder},
    {"Platform", "Platform", &RootIds::platform},
    {"EncodingSetting", "EncodingSetting", &RootIds::encoding_setting},
    {"MixerView", "UiMixerView", &RootIds::mixer_view},
    {"SnapshotGroup", "SnapshotList", &RootIds::snapshot_list},
}};

// Classes without a branch below are written with their class and id alone.
std::vector<XmlObject> render_root_object(const ProjectDef& def, std::size_t index) {
  const RootObject& r = kRootObjects[index];
  const RootIds& ids = def.roots;
  XmlObject o{r.cls, ids.*r.id, {}, {}};
  // As a string_view the class is compared by its text; == on the char pointers would compare
  // addresses.
  const std::string_view cls = r.cls;
  if (cls == "MasterEventFolder") {
    o.prop("name", "Master");
  } else if (cls == "Platform") {
    o.prop("hardwareType", "0")
        .prop("name", "Desktop")
        .prop("subDirectory", "Desktop")
        .prop("speakerFormat", "5");
  } else if (cls == "EncodingSetting") {
    o.prop("encodingFormat", "3")
        .prop("quality", "37")
        .prop("sampleRateMode", "2")
        .rel("platform", ids.platform)
        .rel("encodable", ids.master_asset_folder);
  } else if (cls == "UiMixerView") {
    o.prop("name", "Empty").rel("mixer", ids.mixer);
  } else if (cls == "SnapshotList") {
    // The list names every snapshot, so adding one to the def changes this file as well as
    // creating the snapshot's own.
    std::vector<std::string> items;
    items.reserve(def.snapshots.size());
    for (const auto& s : def.snapshots)
      items.push_back(s.id);
    o.rel("items", items).rel("mixer", ids.mixer);
  }
  return {std::move(o)};
}

// The index is a position in kTopLevelNames, and the cases have to keep the order of that table;
// index 3 reaches the default.
std::vector<XmlObject> render_top_level(const ProjectDef& def, std::size_t index) {
  const RootIds& ids = def.roots;
  LocalIds local(def.seed, "top-level");
  // Only Master.xml uses these ids. They come from a stream of their own, so a change to another
  // file cannot move them.
  const std::string chain = local.next(), panner = local.next(), fader = local.next();
  switch (index) {
    case 0: {  // Master.xml
      std::vector<XmlObject> out;
      out.push_back(XmlObject{"MixerMaster", ids.master_bus, {}, {}}
                        .prop("name", "Master Bus")
                        .rel("effectChain", chain)
                        .rel("panner", panner)
                        .rel("mixer", ids.mixer));
      out.push_back(XmlObject{"MixerBusEffectChain", chain, {}, {}}.rel("effects", fader));
      out.push_back(
          XmlObject{"MixerBusPanner", panner, {}, {}}.prop("overridingOutputFormat", "2"));
      out.push_back(XmlObject{"MixerBusFader", fader, {}, {}});
      return out;
    }
    case 1: {  // Mixer.xml
      XmlObject m{"Mixer", ids.mixer, {}, {}};
      // A mixer nobody has edited has no notes; revision 1 adds "r1".
      if (def.mixer_revision > 0) m.prop("notes", "r" + std::to_string(def.mixer_revision));
      m.rel("masterBus", ids.master_bus).rel("snapshotList", ids.snapshot_list);
      return {std::move(m)};
    }
    case 2:  // Tags.xml
      return {XmlObject{"MasterTagFolder", ids.master_tag_folder, {}, {}}.prop("name", "Master")};
    default: {  // Workspace.xml
      XmlObject w{"Workspace", ids.workspace, {}, {}};
      // The output directory carries the revision: "../Build" at 0, "../Build/r2" at 2.
      w.prop("builtBanksOutputDirectory",
             def.workspace_revision == 0 ? std::string("../Build")
                                         : "../Build/r" + std::to_string(def.workspace_revision));
      w.rel("masterEventFolder", ids.master_event_folder)
          .rel("masterTagFolder", ids.master_tag_folder)
          .rel("masterEffectPresetFolder", ids.master_effect_preset_folder)
          .rel("masterParameterPresetFolder", ids.master_parameter_preset_folder)
          .rel("masterBankFolder", ids.master_bank_folder)
          .rel("masterSandboxFolder", ids.master_sandbox_folder)
          .rel("masterAssetFolder", ids.master_asset_folder)
          .rel("mixer", ids.mixer)
          .rel("profilerSessionFolder", ids.profiler_folder)
          .rel("platforms", ids.platform);
      return {std::move(w)};
    }
  }
}

constexpr std::array<const char*, 4> kTopLevelNames{"Master.xml", "Mixer.xml", "Tags.xml",
                                                    "Workspace.xml"};

// Takes the first path component only, so "sfx/guns/a.wav" gives "sfx", and an asset directly
// below Assets/ gives none. The set drops repeats and sorts the names, which keeps the order of
// the jobs independent of the order of the audio files.
std::set<std::string> asset_folders(const ProjectDef& def) {
  std::set<std::string> dirs;
  for (const auto& a : def.audio_files) {
    auto slash = a.asset_path.find('/');
    if (slash != std::string::npos && slash > 0) dirs.insert(a.asset_path.substr(0, slash));
  }
  return dirs;
}

}  // namespace

// Lists the files without rendering them, so a caller can render jobs one at a time. Kinds that
// stand in a list or table carry their position there as index.
std::vector<FileJob> plan_files(const ProjectDef& def) {
  std::vector<FileJob> jobs;
  jobs.reserve(32 + def.events.size() + def.audio_files.size() + def.data_files.size());
  jobs.push_back({def.name + ".fspro", FileKind::kProjectFile, 0, {}});
  for (std::size_t i = 0; i < kTopLevelNames.size(); ++i) {
    jobs.push_back({std::string("Metadata/") + kTopLevelNames[i], FileKind::kTopLevel, i, {}});
  }
  for (std::size_t i = 0; i < kRootObjects.size(); ++i) {
    jobs.push_back({std::string("Metadata/") + kRootObjects[i].folder + "/" +
                        def.roots.*kRootObjects[i].id + ".xml",
                    FileKind::kRootObject,
                    i,
                    {}});
  }
  // These folders have no entry in the def, so the job carries the name in arg. The id is derived
  // from it here and again in render_file; both labels must stay equal or the file name and the
  // object's id would differ.
  for (const auto& dir : asset_folders(def)) {
    jobs.push_back({"Metadata/Asset/" + derived_guid(def.seed, "asset-folder:" + dir) + ".xml",
                    FileKind::kAssetFolder, 0, dir});
  }
  // Works for any list whose items have an id, as long as the files of the whole list share one
  // directory.
  auto add = [&](const auto& items, const char* folder, FileKind kind) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      jobs.push_back({std::string("Metadata/") + folder + "/" + items[i].id + ".xml", kind, i, {}});
    }
  };
  add(def.folders, "EventFolder", FileKind::kFolder);
  add(def.banks, "Bank", FileKind::kBank);
  add(def.audio_files, "AudioFile", FileKind::kAudioFile);
  add(def.events, "Event", FileKind::kEvent);
  // Buses cannot go through add, because the directory depends on each item: Return for return
  // buses, Group for the others.
  for (std::size_t i = 0; i < def.buses.size(); ++i) {
    jobs.push_back({std::string("Metadata/") + (def.buses[i].is_return ? "Return/" : "Group/") +
                        def.buses[i].id + ".xml",
                    FileKind::kBus,
                    i,
                    {}});
  }
  add(def.vcas, "VCA", FileKind::kVca);
  add(def.snapshots, "Snapshot", FileKind::kSnapshot);
  add(def.effect_presets, "EffectPreset", FileKind::kEffectPreset);
  add(def.parameter_presets, "ParameterPreset", FileKind::kParameterPreset);
  // Data and raw files bring their full path relative to the project folder, so nothing is put in
  // front of it or after it.
  for (std::size_t i = 0; i < def.data_files.size(); ++i) {
    jobs.push_back({def.data_files[i].path, FileKind::kDataFile, i, {}});
  }
  for (std::size_t i = 0; i < def.raw_files.size(); ++i) {
    jobs.push_back({def.raw_files[i].path, FileKind::kRawFile, i, {}});
  }
  return jobs;
}

// The path and revision are mixed into the seed, so two files of equal size differ, and a new
// revision changes the content without changing the size.
std::string data_file_bytes(std::uint64_t seed, const DataFileDef& file) {
  Rng rng(mix_seed(mix_seed(seed, file.path), static_cast<std::uint64_t>(file.revision)));
  std::string out(file.size, '\0');
  std::size_t pos = 0;
  auto ends_with_wav = [&] {
    return file.path.size() >= 4 && file.path.compare(file.path.size() - 4, 4, ".wav") == 0;
  };
  // A file too short for the 44-byte header gets plain pseudo-random bytes whatever its name; one
  // of exactly 44 bytes is a header with no samples. The extension has to be in lower case.
  if (ends_with_wav() && file.size >= 44) {
    // Writes the low byte first, as WAV requires, whatever the machine's byte order: 48000 is
    // 0xBB80 and becomes 80 BB 00 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
      for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
    };
    auto put16 = [&](std::size_t at, std::uint16_t v) {
      out[at] = static_cast<char>(v & 0xff);
      out[at + 1] = static_cast<char>(v >> 8);
    };
    std::memcpy(out.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes and the data size the whole header, so a file of
    // 2048 bytes stores 2040 here and 2004 at offset 40.
    put32(4, static_cast<std::uint32_t>(file.size - 8));
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    // Length of the format fields that follow, from offset 20 up to the "data" tag at 36.
    put32(16, 16);
    put16(20, 1);      // PCM
    put16(22, 1);      // mono
    put32(24, 48000);  // sample rate
    // The byte rate is the sample rate times the block align, 48000 * 2, so these fields have to
    // change together.
    put32(28, 96000);  // byte rate
    put16(32, 2);      // block align
    put16(34, 16);     // bits per sample
    std::memcpy(out.data() + 36, "data", 4);
    put32(40, static_cast<std::uint32_t>(file.size - 44));
    pos = 44;
  }
  // Fills eight bytes per draw and cuts the last one to fit: 100 bytes without a header take
  // twelve full draws and four bytes of a thirteenth.
  while (pos < out.size()) {
    std::uint64_t v = rng.next();
    std::size_t n = std::min<std::size_t>(8, out.size() - pos);
    std::memcpy(out.data() + pos, &v, n);
    pos += n;
  }
  return out;
}

// Metadata kinds leave the switch with their objects and share the styling at the end; the project
// file, data files and raw files return early, so entries in def.styles do not affect them.
std::string render_file(const ProjectDef& def, const FileJob& job) {
  std::vector<XmlObject> objects;
  switch (job.kind) {
    case FileKind::kProjectFile:
      // The project file has no objects and carries only the model.
      return render_objects({}, def.model);
    case FileKind::kTopLevel:
      objects = render_top_level(def, job.index);
      break;
    case FileKind::kRootObject:
      objects = render_root_object(def, job.index);
      break;
    case FileKind::kAssetFolder:
      objects.push_back(
          XmlObject{"EncodableAsset", derived_guid(def.seed, "asset-folder:" + job.arg), {}, {}}
              .prop("assetPath", xml_escape(job.arg) + "/")
              .rel("masterAssetFolder", def.roots.master_asset_folder));
      break;
    case FileKind::kFolder: {
      const FolderDef& f = def.folders[job.index];
      // A top folder has no parent id of its own and is attached to the master event folder.
      objects.push_back(
          XmlObject{"EventFolder", f.id, {}, {}}
              .prop("name", xml_escape(f.name))
              .rel("folder", f.parent_id.empty() ? def.roots.master_event_folder : f.parent_id));
      break;
    }
    case FileKind::kBank:
      objects = render_bank(def, def.banks[job.index]);
      break;
    case FileKind::kAudioFile:
      objects = render_audio_file(def, def.audio_files[job.index]);
      break;
    case FileKind::kEvent:
      objects = render_event(def, def.events[job.index]);
      break;
    case FileKind::kBus:
      objects = render_bus(def, def.buses[job.index]);
      break;
    case FileKind::kVca: {
      const VcaDef& v = def.vcas[job.index];
      XmlObject o{"MixerVCA", v.id, {}, {}};
      if (v.revision > 0) o.prop("volume", num(-1.0 * static_cast<double>(v.revision)));
      o.prop("name", xml_escape(v.name)).rel("mixer", def.roots.mixer);
      objects.push_back(std::move(o));
      break;
    }
    case FileKind::kSnapshot:
      objects = render_snapshot(def, def.snapshots[job.index]);
      break;
    case FileKind::kEffectPreset:
      objects = render_effect_preset(def, def.effect_presets[job.index]);
      break;
    case FileKind::kParameterPreset:
      objects = render_parameter_preset(def, def.parameter_presets[job.index]);
      break;
    case FileKind::kDataFile:
      return data_file_bytes(def.seed, def.data_files[job.index]);
    case FileKind::kRawFile:
      return def.raw_files[job.index].bytes;
  }
  TextStyle style;
  if (auto it = def.styles.find(job.path); it != def.styles.end()) style = it->second;
  // A tab counts as not set and gives way to the project's indentation; any other indent in the
  // file's style is kept.
  if (style.indent == "\t") style.indent = def.indent;
  return render_objects(objects, def.model, style);
}

// Holds the whole project in memory, ordered by path. If two jobs share a path the later one
// stays, and raw files are planned last, so a raw file can replace a generated one.
std::map<std::string, std::string> render_project(const ProjectDef& def) {
  std::map<std::string, std::string> files;
  for (const auto& job : plan_files(def))
    files[job.path] = render_file(def, job);
  return files;
}

}  // namespace tolvaric::fixturegen
