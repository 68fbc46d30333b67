// The plan builder on a generated game/mod pair with dates, edited so that every rule of the
// user-object pass and of the changed AudioTable files has a case: the user's objects brought,
// kept in their new version (replaceable or not), replaced on request, not written, or needing
// what the new project dropped; created events in a new folder of the user; the "objects" and
// "audio" leave-outs; and the order of the whole left-behind list.

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/plan/build_plan.h"
#include "fmod/plan/user_object_operations.h"
#include "fmod/plan_records/plan_records.h"
#include "plan_fixture.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
namespace fg = tolvaric::fixturegen;

constexpr std::uint64_t SEED = 11;
constexpr std::string_view REASON_CHANGED_TABLE_LINE =
    "Fala (arquivo de AudioTable) adicionada ou trocada por voce depois da versao base.";

fg::EventDef& event_at(fg::ProjectDef& def, std::string_view path) {
  for (auto& event : def.events) {
    if (def.event_path(event) == path) return event;
  }
  throw std::runtime_error("no event " + std::string(path));
}

template <typename Items>
auto& named(Items& items, std::string_view name) {
  for (auto& item : items) {
    if (item.name == name) return item;
  }
  throw std::runtime_error("no object " + std::string(name));
}

// The scenario's game and mod, plus:
// - the user's buses "User Send" (used by nothing) and "User Wet" (the output of the edited
//   "Music/Stinger"), both sending into "Old Ambience", a base bus the game dropped;
// - the base bus "Music" now sending into "Old Ambience" too, "SFX" and the snapshot "Pause"
//   edited by the user; the game added "Reverb" to "Pause";
// - the game re-made the automation of "Shared Compressor", which "Engine Load" automates;
// - "Ambience/Wind" also sends a group of its own into "Old Ambience" (patched after writing);
// - the AudioTable line "radio_01" re-recorded as .wav where the game keeps an .ogg, and the
//   user's own bank "ModVO" with an AudioTable and one line.
struct Scenario {
  fs::path root;
  ProjectInventory target;
  ProjectInventory donor;
  fg::ScenarioPair pair;
  std::string userSend, userWet, oldAmbience, music, sfx, sfxVca, userVca, pause, userDuck;
  std::string oldAutomator, modVoBank, windFile, laserFile;
  std::string birdsFile, engineFile, tracksFile, menuOpenFile, birdsInner, engineInner;
};

// An object added at the end of a user's event file, which keeps the user's time.
void patch_donor_event(const Scenario& s, const std::string& file, const std::string& object) {
  const fs::path path = s.pair.donor.root / file;
  std::string text = testing::read_file(path);
  text.insert(text.rfind("</objects>"), object);
  testing::write_file(path, text);
  testing::set_mtime_ms(path, s.pair.user_time_ms);
}

std::string parameter_proxy(const std::string& id, const std::string& parameter) {
  return "\t<object class=\"ParameterProxy\" id=\"" + id +
         "\">\n\t\t<relationship name=\"parameter\">\n\t\t\t<destination>" + parameter +
         "</destination>\n\t\t</relationship>\n\t</object>\n";
}

std::string first_object_id(const fs::path& file, const std::string& cls) {
  const std::string text = testing::read_file(file);
  const std::string open = "<object class=\"" + cls + "\" id=\"";
  const std::size_t at = text.find(open);
  if (at == std::string::npos) throw std::runtime_error("no " + cls + " in " + file.string());
  const std::size_t start = at + open.size();
  return text.substr(start, text.find('"', start) - start);
}

std::string group_file(const std::string& id) {
  return "Metadata/Group/" + id + ".xml";
}

std::unique_ptr<Scenario> make_scenario(const fs::path& root) {
  auto s = std::make_unique<Scenario>();
  s->root = root;
  fg::ScenarioDefs defs = fg::make_scenario_defs(SEED);
  s->oldAmbience = named(defs.base.buses, "Old Ambience").id;
  s->music = named(defs.base.buses, "Music").id;
  s->sfx = named(defs.base.buses, "SFX").id;
  s->sfxVca = named(defs.base.vcas, "SFX VCA").id;
  s->pause = named(defs.base.snapshots, "Pause").id;
  const std::string reverb = named(defs.base.buses, "Reverb").id;
  {
    fg::ProjectBuilder t(std::move(defs.target), "target-extra");
    fg::EffectPresetDef& compressor = named(t.def().effect_presets, "Shared Compressor");
    s->oldAutomator = compressor.automator_id;
    compressor.automator_id = t.new_id();
    named(t.def().snapshots, "Pause").bus_ids.push_back(reverb);
    defs.target = t.take();
  }
  {
    fg::ProjectBuilder d(std::move(defs.donor), "donor-extra");
    fg::ProjectDef& def = d.def();
    s->userSend = d.bus("User Send", s->oldAmbience);
    s->userWet = d.bus("User Wet", s->oldAmbience);
    fg::EventDef& stinger = event_at(def, "Music/Stinger");
    stinger.output_bus_id = s->userWet;
    stinger.revision = 1;
    fg::BusDef& music = *def.find_bus(s->music);
    music.output_id = s->oldAmbience;
    music.revision = 1;
    def.find_bus(s->sfx)->revision = 1;
    named(def.snapshots, "Pause").revision = 1;
    s->userVca = named(def.vcas, "User VCA").id;
    s->userDuck = named(def.snapshots, "User Duck").id;
    std::erase_if(def.data_files, [](const fg::DataFileDef& f) {
      return f.path == "Assets/VO/radio/radio_01.ogg";
    });
    d.data_file("Assets/VO/radio/radio_01.wav", 2600);
    s->modVoBank = d.bank("ModVO");
    d.audio_table(s->modVoBank, "Assets/ModVO");
    d.data_file("Assets/ModVO/hello.wav", 2700);
    defs.donor = d.take();
  }
  s->windFile = fg::event_file_path(event_at(defs.donor, "Ambience/Wind").id);
  s->birdsFile = fg::event_file_path(event_at(defs.donor, "Ambience/Forest/Birds").id);
  s->engineFile = fg::event_file_path(event_at(defs.donor, "Vehicles/Tank/Engine").id);
  s->tracksFile = fg::event_file_path(event_at(defs.donor, "Vehicles/Tank/Tracks").id);
  s->menuOpenFile = fg::event_file_path(event_at(defs.donor, "UI/Menu Open").id);
  s->laserFile = fg::event_file_path(event_at(defs.donor, "Weapons/Guns/Laser").id);
  auto pair = fg::write_scenario_pair(root / "pair", defs);
  if (!pair) throw std::runtime_error(pair.error());
  s->pair = std::move(*pair);

  // A group track of the user's Wind routed straight into the bus the game dropped.
  patch_donor_event(
      *s, s->windFile,
      "\t<object class=\"EventMixerGroup\" id=\"{0d2a7f55-0000-4000-8000-00000000a001}\">\n"
      "\t\t<relationship name=\"output\">\n\t\t\t<destination>" +
          s->oldAmbience + "</destination>\n\t\t</relationship>\n\t</object>\n");
  // Objects that live inside other events' files: one inside "Birds" (which the new project
  // dropped and "Forest" brings back), one inside "Engine" (which both projects keep).
  s->birdsInner = first_object_id(s->pair.donor.root / s->birdsFile, "MixerInput");
  s->engineInner = first_object_id(s->pair.donor.root / s->engineFile, "MixerInput");
  patch_donor_event(*s, s->tracksFile,
                    parameter_proxy("{0d2a7f55-0000-4000-8000-00000000a002}", s->birdsInner));
  patch_donor_event(*s, s->menuOpenFile,
                    parameter_proxy("{0d2a7f55-0000-4000-8000-00000000a003}", s->engineInner));

  CancelFlag cancel{false};
  auto target = read_project_inventory(s->pair.target.root.string(), "target", {}, {}, cancel);
  auto donor = read_project_inventory(s->pair.donor.root.string(), "donor", {},
                                      {.collectDates = true}, cancel);
  if (!target) throw std::runtime_error(target.error());
  if (!donor) throw std::runtime_error(donor.error());
  s->target = std::move(*target);
  s->donor = std::move(*donor);
  return s;
}

class UserObjectPlan : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    scenario_ = make_scenario(dir_->path()).release();
  }
  static void TearDownTestSuite() {
    delete scenario_;
    delete dir_;
  }

  static MigrationPlan plan(const std::optional<EventSelection>& selection = {}) {
    CancelFlag cancel{false};
    auto built = build_migration_plan(scenario_->target, scenario_->donor, selection,
                                      std::string("changes"), {}, cancel);
    if (!built) throw std::runtime_error(built.error());
    return std::move(*built);
  }

  static const PlanOperation* operation_at(const MigrationPlan& plan,
                                           std::string_view destination) {
    for (const PlanOperation& op : plan.operations) {
      if (op.destinationRelativePath == destination) return &op;
    }
    return nullptr;
  }

  static std::vector<LeftBehindItem> left_of_kind(const MigrationPlan& plan,
                                                  std::string_view kind) {
    std::vector<LeftBehindItem> items;
    for (const LeftBehindItem& item : plan.leftBehind) {
      if (item.kind == kind) items.push_back(item);
    }
    return items;
  }

  static const Scenario& s() { return *scenario_; }

  static inline testing::TempDir* dir_ = nullptr;
  static inline Scenario* scenario_ = nullptr;
};

TEST_F(UserObjectPlan, ObjectFilesTheUserChangedAreBroughtKeptOrReported) {
  const MigrationPlan p = plan();
  // Pass order is the byte order of the changed files; rank 3 keeps it.
  std::vector<LeftBehindItem> expected = {
      {"Group", "Music", group_file(s().music), LeftBehindReason::KeptNew, {}, false},
      {"Group", "SFX", group_file(s().sfx), LeftBehindReason::KeptNew, {}, true},
      {"Group",
       "User Send",
       group_file(s().userSend),
       LeftBehindReason::NeedsMissing,
       {"output"},
       false},
      {"Group",
       "User Wet",
       group_file(s().userWet),
       LeftBehindReason::NeedsMissing,
       {"output"},
       false},
  };
  std::sort(expected.begin(), expected.end(),
            [](const auto& a, const auto& b) { return a.relativePath < b.relativePath; });
  EXPECT_EQ(left_of_kind(p, "Group"), expected);
  EXPECT_EQ(left_of_kind(p, "Snapshot"), (std::vector<LeftBehindItem>{
                                             {"Snapshot",
                                              "Pause",
                                              "Metadata/Snapshot/" + s().pause + ".xml",
                                              LeftBehindReason::KeptNew,
                                              {},
                                              false},
                                             {"Snapshot",
                                              "User Duck",
                                              "Metadata/Snapshot/" + s().userDuck + ".xml",
                                              LeftBehindReason::NotWritten,
                                              {},
                                              false},
                                         }));
  EXPECT_EQ(left_of_kind(p, "VCA"),
            (std::vector<LeftBehindItem>{{"VCA",
                                          "SFX VCA",
                                          "Metadata/VCA/" + s().sfxVca + ".xml",
                                          LeftBehindReason::KeptNew,
                                          {},
                                          true}}));
  // A top-level file is its own kind, and never replaceable.
  EXPECT_EQ(left_of_kind(p, "Mixer.xml"),
            (std::vector<LeftBehindItem>{
                {"Mixer.xml", "", "Metadata/Mixer.xml", LeftBehindReason::KeptNew, {}, false}}));

  // The user's VCA, used by nothing, still comes along; the buses that cannot come do not.
  const PlanOperation* vca = operation_at(p, "Metadata/VCA/" + s().userVca + ".xml");
  ASSERT_NE(vca, nullptr);
  EXPECT_EQ(vca->operationKind, OperationKind::UserObject);
  EXPECT_EQ(vca->sourceKind, SourceKind::DonorUserObject);
  EXPECT_EQ(vca->reason, std::string(UNUSED_USER_OBJECT_REASON));
  EXPECT_TRUE(vca->eventPaths.empty());
  EXPECT_FALSE(vca->destinationExists);
  for (const std::string& id : {s().userSend, s().userWet, s().oldAmbience}) {
    EXPECT_EQ(operation_at(p, group_file(id)), nullptr) << id;
  }
  // Kept new means untouched: no operation writes over those files.
  for (const LeftBehindItem& item : p.leftBehind) {
    if (item.reason == LeftBehindReason::KeptNew) {
      EXPECT_EQ(operation_at(p, item.relativePath), nullptr) << item.relativePath;
    }
  }
}

TEST_F(UserObjectPlan, AReplaceRequestIsHonouredOnlyWhereTheUsersVersionCanStandIn) {
  struct Case {
    const char* name;
    std::string requested;
    bool replaced;
  };
  const Case cases[] = {
      {"vca whose objects and references are all there", "Metadata/VCA/" + s().sfxVca + ".xml",
       true},
      {"bus, written with backslashes", "Metadata\\Group\\" + s().sfx + ".xml", true},
      {"bus that sends into a dropped bus", group_file(s().music), false},
      {"snapshot lacking an object of the new version", "Metadata/Snapshot/" + s().pause + ".xml",
       false},
      {"path in other letter case", "metadata/vca/" + s().sfxVca + ".xml", false},
  };
  const std::uint64_t left_without_request = plan().summary.leftBehind;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventSelection selection;
    selection.replacePaths = std::vector<std::string>{c.requested};
    const MigrationPlan p = plan(selection);
    std::string path = c.requested;
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto kept = std::find_if(p.leftBehind.begin(), p.leftBehind.end(),
                                   [&](const LeftBehindItem& i) { return i.relativePath == path; });
    const PlanOperation* op = operation_at(p, path);
    if (c.replaced) {
      ASSERT_NE(op, nullptr);
      EXPECT_EQ(op->operationKind, OperationKind::UserObject);
      EXPECT_EQ(op->sourceKind, SourceKind::DonorReplacingObject);
      EXPECT_EQ(op->sourceRelativePath, path);
      EXPECT_TRUE(op->destinationExists);
      EXPECT_EQ(op->reason,
                "Sua versao deste objeto, levada por escolha no lugar da do projeto novo.");
      EXPECT_EQ(kept, p.leftBehind.end());
    } else {
      EXPECT_EQ(op, nullptr);
      EXPECT_EQ(p.summary.leftBehind, left_without_request);
    }
  }
}

TEST_F(UserObjectPlan, LeaveOutsDropOnlyWhatTheyName) {
  const MigrationPlan full = plan();
  EventSelection objects;
  objects.leaveOut = std::vector<std::string>{"objects"};
  const MigrationPlan without_objects = plan(objects);
  // Objects the new project lacks are no longer tried...
  EXPECT_EQ(operation_at(without_objects, "Metadata/VCA/" + s().userVca + ".xml"), nullptr);
  EXPECT_EQ(operation_at(without_objects, "Metadata/Bank/" + s().modVoBank + ".xml"), nullptr);
  for (const LeftBehindItem& item : without_objects.leftBehind) {
    EXPECT_FALSE(item.kind == "Group" && item.reason == LeftBehindReason::NeedsMissing)
        << item.relativePath;
  }
  // ...while the files the new project has, and those no pass may write, are still reported.
  auto reported = [](const MigrationPlan& p, std::string_view reason) {
    std::vector<std::string> paths;
    for (const LeftBehindItem& item : p.leftBehind) {
      if (to_text(item.reason) == reason && item.kind != "Event")
        paths.push_back(item.relativePath);
    }
    return paths;
  };
  EXPECT_EQ(reported(without_objects, "kept_new"), reported(full, "kept_new"));
  EXPECT_EQ(reported(without_objects, "not_written"), reported(full, "not_written"));
  // Objects that travel with a migrated event are not the pass's to leave out.
  EXPECT_EQ(without_objects.summary.createdEvents, full.summary.createdEvents);

  EventSelection audio;
  audio.leaveOut = std::vector<std::string>{"audio"};
  const MigrationPlan without_audio = plan(audio);
  std::size_t dropped = 0;
  for (const PlanOperation& op : full.operations) {
    const bool changed_audio =
        op.eventPaths.empty() && (op.operationKind == OperationKind::AudiofileMetadata ||
                                  op.operationKind == OperationKind::DirectAsset ||
                                  op.operationKind == OperationKind::AudioTableFile);
    if (changed_audio) {
      ++dropped;
      EXPECT_EQ(operation_at(without_audio, op.destinationRelativePath), nullptr)
          << op.destinationRelativePath;
    } else {
      EXPECT_NE(operation_at(without_audio, op.destinationRelativePath), nullptr)
          << op.destinationRelativePath;
    }
  }
  EXPECT_GE(dropped, 4u);
  EXPECT_TRUE(left_of_kind(without_audio, "AudioTable").empty());
}

TEST_F(UserObjectPlan, ChangedAudioTableLines) {
  struct Case {
    const char* name;
    std::vector<std::string> leaveOut;
    std::vector<LeftBehindItem> tables;
    bool bankBrought;
  };
  const LeftBehindItem other_format{
      "AudioTable", "radio_01", "Assets/VO/radio/radio_01.wav", LeftBehindReason::OtherFormat,
      {},           false};
  const LeftBehindItem no_table{
      "AudioTable", "hello", "Assets/ModVO/hello.wav", LeftBehindReason::NoTable, {}, false};
  const Case cases[] = {
      {"the plan brings the user's bank", {}, {other_format}, true},
      // Lines come in byte order of their files.
      {"the user's bank stays behind", {"objects"}, {no_table, other_format}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventSelection selection;
    selection.leaveOut = c.leaveOut;
    const MigrationPlan p = plan(selection);
    EXPECT_EQ(left_of_kind(p, "AudioTable"), c.tables);
    EXPECT_EQ(operation_at(p, "Assets/VO/radio/radio_01.ogg"), nullptr);

    const PlanOperation* hello = operation_at(p, "Assets/ModVO/hello.wav");
    EXPECT_EQ(operation_at(p, "Metadata/Bank/" + s().modVoBank + ".xml") != nullptr, c.bankBrought);
    ASSERT_EQ(hello != nullptr, c.bankBrought);
    if (hello) {
      EXPECT_EQ(hello->operationKind, OperationKind::AudioTableFile);
      EXPECT_EQ(hello->sourceKind, SourceKind::DonorAudioTableChanged);
      EXPECT_EQ(hello->reason, std::string(REASON_CHANGED_TABLE_LINE));
      EXPECT_FALSE(hello->programmerKey.has_value());
      EXPECT_FALSE(hello->targetAudioTableId.has_value());
      EXPECT_FALSE(hello->targetSourceDirectory.has_value());
    }
    // A line the new project's table lists in the same format replaces the new one.
    const PlanOperation* line = operation_at(p, "Assets/VO/en/line_02.wav");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->programmerKey, "line_02");
    EXPECT_EQ(line->targetSourceDirectory, "Assets/VO/en");
    EXPECT_TRUE(line->destinationExists);
  }
}

TEST_F(UserObjectPlan, ACreatedEventInANewFolderComesWithWhatItUses) {
  const MigrationPlan p = plan();
  const std::string path = "Mods/My Explosion";
  const EventRecord& created = s().donor.events.at(path);
  std::vector<std::string> kinds;
  for (const PlanOperation& op : p.operations) {
    if (op.eventPaths == std::vector<std::string>{path}) {
      kinds.push_back(
          op.destinationRelativePath.substr(0, op.destinationRelativePath.find('/', 9)));
      EXPECT_FALSE(op.destinationExists) << op.destinationRelativePath;
      if (op.operationKind == OperationKind::UserObject) {
        EXPECT_EQ(op.sourceKind, SourceKind::DonorUserObject) << op.destinationRelativePath;
        EXPECT_EQ(op.reason, std::string(CREATED_EVENT_OBJECT_REASON));
      }
    }
  }
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Assets/mods", "Metadata/AudioFile", "Metadata/Bank",
                                             "Metadata/Event", "Metadata/EventFolder",
                                             "Metadata/Group", "Metadata/ParameterPreset"}));
  ASSERT_NE(operation_at(p, created.file), nullptr);
  EXPECT_EQ(operation_at(p, created.file)->eventXmlPatch, std::nullopt);
  EXPECT_EQ(p.summary.createdEvents, 1u);
  // The target has the user's "Laser" under another folder: reported, not created.
  EXPECT_EQ(operation_at(p, s().laserFile), nullptr);
}

TEST_F(UserObjectPlan, TheLeftBehindListIsOrderedByKindAndReason) {
  const MigrationPlan p = plan();
  std::vector<std::pair<std::string, std::string>> order;
  for (const LeftBehindItem& item : p.leftBehind) {
    if (item.kind == "Event") {
      order.emplace_back(item.name, std::string(to_text(item.reason)));
    } else {
      order.emplace_back(item.kind, std::string(to_text(item.reason)));
    }
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Ambience/Wind", "needs_missing"},
      // Routing is decided before the transplanted events are planned.
      {"Music/Stinger", "kept_routing"},
      {"Vehicles/Tank/Engine Load", "without_automation"},
      {"Weapons/Guns/Laser", "moved"},
      {"Group", "kept_new"},
      {"Group", "kept_new"},
      {"Group", "needs_missing"},
      {"Group", "needs_missing"},
      {"Mixer.xml", "kept_new"},
      {"Snapshot", "kept_new"},
      {"Snapshot", "not_written"},
      {"SnapshotGroup", "kept_new"},
      {"VCA", "kept_new"},
      {"AudioTable", "other_format"},
  };
  // The four Group items come in byte order of their files, whatever their reasons.
  std::vector<std::pair<std::string, std::string>> groups(order.begin() + 4, order.begin() + 8);
  std::vector<std::pair<std::string, std::string>> expected_groups(expected.begin() + 4,
                                                                   expected.begin() + 8);
  std::sort(groups.begin(), groups.end());
  ASSERT_EQ(order.size(), expected.size());
  EXPECT_EQ(groups, expected_groups);
  for (std::size_t i = 0; i < order.size(); ++i) {
    if (i >= 4 && i < 8) continue;
    EXPECT_EQ(order[i], expected[i]) << i;
  }
  const LeftBehindItem& wind = p.leftBehind.front();
  EXPECT_EQ(wind.detail, (std::vector<std::string>{"output \"Old Ambience\""}));
  EXPECT_EQ(wind.relativePath, s().windFile);
  EXPECT_EQ(p.leftBehind[1].detail, (std::vector<std::string>{"output"}));
  EXPECT_EQ(p.leftBehind[2].detail, (std::vector<std::string>{"Shared Compressor"}));
  EXPECT_EQ(p.summary.leftBehind, p.leftBehind.size());
}

TEST_F(UserObjectPlan, TheListsForTheApply) {
  const MigrationPlan p = plan();
  EXPECT_EQ(p.leftOutAutomators, (std::vector<std::string>{s().oldAutomator}));
  EXPECT_EQ(p.summary.automationLeftOut, 1u);
  // "Pistol" sends into the user's bus, which the created event brings.
  EXPECT_EQ(p.donorRoutingEvents, (std::vector<std::string>{"Weapons/Guns/Pistol"}));
  // Ids without a file of their own that the migrated project will have: defined inside an
  // event file both projects keep, or inside one the plan brings.
  std::vector<std::string> nested = {s().birdsInner, s().engineInner};
  std::sort(nested.begin(), nested.end());
  EXPECT_EQ(p.nestedObjectIds, nested);
  // Wind's missing group is a skipped item too, and counted.
  EXPECT_EQ(p.summary.skippedEventReferencesMissing, 1u);
  EXPECT_EQ(operation_at(p, s().windFile), nullptr);
}

// The whole plan of the pair, as the page receives it plus the three lists the apply takes, with
// this run's plan id, time and folders masked. TOLVARIC_UPDATE_GOLDEN=1 rewrites the golden file
// instead (review the difference before committing it).
TEST_F(UserObjectPlan, TheWholePlanMatchesItsReviewedCopy) {
  const MigrationPlan p = plan();
  Json json = plan_reply_json(p);
  json["id"] = "<plan id>";
  json["createdAt"] = "<time>";
  json["donorProjectPath"] = "<donor>";
  json["targetProjectPath"] = "<target>";
  json["nestedObjectIds"] = p.nestedObjectIds;
  json["leftOutAutomators"] = p.leftOutAutomators;
  json["donorRoutingEvents"] = p.donorRoutingEvents;
  const std::string text = json.dump(2) + "\n";
  const fs::path golden =
      fs::path(TOLVARIC_SOURCE_DIR) / "tests/fmod/plan/golden/changes_plan.json";
  const char* update = std::getenv("TOLVARIC_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    testing::write_file(golden, text);
    GTEST_SKIP() << "rewrote " << golden;
  }
  ASSERT_TRUE(fs::exists(golden)) << golden << " is missing; run with TOLVARIC_UPDATE_GOLDEN=1";
  const std::string expected = testing::read_file(golden);
  if (text != expected) {
    // The first line that differs, rather than two thousand-line texts.
    std::size_t line = 1;
    std::size_t at = 0;
    while (at < text.size() && at < expected.size() && text[at] == expected[at]) {
      if (text[at] == '\n') ++line;
      ++at;
    }
    auto line_of = [&](const std::string& t) {
      const std::size_t start = t.rfind('\n', at == 0 ? 0 : at - 1);
      const std::size_t from = start == std::string::npos ? 0 : start + 1;
      return t.substr(from, t.find('\n', from) - from);
    };
    ADD_FAILURE()
        << "the plan differs from " << golden << " at line " << line
        << ":\n  golden: " << line_of(expected) << "\n  now:    " << line_of(text)
        << "\nif the change is intended, rerun with TOLVARIC_UPDATE_GOLDEN=1 and review it";
  }
}

}  // namespace
}  // namespace tolvaric::fmod
