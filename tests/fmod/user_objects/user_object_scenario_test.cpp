// The donor object scan, the id search and the user-object passes run in the plan's order over a
// generated game/mod pair with dates, each designed case of the pair checked by what the passes
// make of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/mod/paths.h"
#include "fmod/plan/candidate_events.h"
#include "fmod/plan/donor_object_scan.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan/reference_check.h"
#include "fmod/plan/user_object_operations.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/user_objects/user_object_passes.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
namespace fg = tolvaric::fixturegen;

// The same seed feeds the scenario and the ids derived for the added cases, so each run builds the
// same ids.
constexpr std::uint64_t kSeed = 6;

// Returns a reference into the definition, so edits through it change the scenario. It throws on
// an unknown path, so that a renamed event stops the test instead of quietly dropping a designed
// case.
fg::EventDef& event_at(fg::ProjectDef& def, std::string_view path) {
  for (auto& event : def.events) {
    if (def.event_path(event) == path) return event;
  }
  throw std::runtime_error("no event " + std::string(path));
}

std::string id_of_preset(const fg::ProjectDef& def, std::string_view name) {
  for (const auto& preset : def.effect_presets) {
    if (preset.name == name) return preset.id;
  }
  throw std::runtime_error("no preset " + std::string(name));
}

// The standard scenario plus the cases the user-object passes need beyond it:
// - "User Distortion" (the user's preset) used by two edited events;
// - the game re-made the automation of "Shared Compressor", which the user's "Engine Load"
//   automates with the old automator;
// - "Ambience/Cave" also routed to the user's bus "User FX" (the bus "Weapons/Guns/Pistol" uses);
// - "Ambience/River" plays the user's "UI/Hover", an event the game keeps under another id;
// - "Music/Stinger" routed to the user's bus "User Wet", which sends into "Old Ambience", a base
//   bus the game dropped.
struct Defs {
  // The definitions are built before the constructor body runs, and the body then edits them in
  // place. Everything has to be done before the pair is written to disk.
  fg::ScenarioDefs defs = fg::make_scenario_defs(kSeed);
  std::string old_automator;
  std::string user_wet;

  Defs() {
    fg::ProjectDef& donor = defs.donor;
    fg::ProjectDef& target = defs.target;
    const std::string distortion = id_of_preset(donor, "User Distortion");
    // "Vehicles/Tank/Tracks" is the other event that ends up with this preset, which gives the
    // first test below its first and second event.
    event_at(donor, "Vehicles/Tank/Engine Load").effect_preset_ids.push_back(distortion);
    for (auto& preset : target.effect_presets) {
      if (preset.name == "Shared Compressor") {
        // The old id is saved before it is overwritten. Only the target's copy changes, so the
        // donor's event still refers to an automator that the target's preset no longer contains.
        old_automator = preset.automator_id;
        preset.automator_id = fg::derived_guid(kSeed, "re-made automator");
      }
    }
    // The ids are copied out of the loop rather than kept as pointers, because a bus is appended
    // to the same list further down.
    std::string user_fx, old_bus;
    for (const auto& bus : donor.buses) {
      if (bus.name == "User FX") user_fx = bus.id;
      if (bus.name == "Old Ambience") old_bus = bus.id;
    }
    event_at(donor, "Ambience/Cave").output_bus_id = user_fx;
    {
      fg::EventDef& river = event_at(donor, "Ambience/River");
      // The donor's own id for "UI/Hover" is used here. The target knows that path under another
      // id, so this reference cannot be met.
      river.event_sound_ids.push_back(event_at(donor, "UI/Hover").id);
      river.revision = 1;
    }
    user_wet = fg::derived_guid(kSeed, "user wet");
    // The new bus is the user's own, but it sends into a bus that was dropped and never edited, so
    // its closure cannot be completed.
    donor.buses.push_back({.id = user_wet, .name = "User Wet", .output_id = old_bus});
    {
      fg::EventDef& stinger = event_at(donor, "Music/Stinger");
      stinger.output_bus_id = user_wet;
      stinger.revision = 1;
    }
  }
};

// The passes as the plan builder runs them, scope "changes", no selection.
struct Chain {
  ProjectInventory target;
  ProjectInventory donor;
  ReferenceStage references;
  std::vector<std::string> created;
  // Empty when the donor has no baseline or when no scan was needed. The present set is filled
  // only together with it.
  std::optional<UserObjectIndex> index;
  ObjectIdSet present;
  UserObjectPassResults results;

  // Needs an index: going through an empty optional is undefined, while a wrong position throws
  // because of at().
  std::string path_of(std::size_t position) const { return index->files.at(position).relativePath; }
  std::vector<std::string> paths_of(const std::vector<std::size_t>& positions) const {
    std::vector<std::string> paths;
    for (const auto position : positions)
      paths.push_back(path_of(position));
    return paths;
  }
};

// Takes the folder that holds "target" and "donor" and carries out every stage in turn, each one
// feeding the next. The first failing stage ends the chain and its error is returned unchanged.
// With keep_baseline false the donor is treated as one whose dates tell nothing.
std::expected<Chain, std::string> run_chain(const fs::path& pair, bool keep_baseline = true) {
  Chain chain;
  const CancelFlag cancel{false};
  auto target = read_project_inventory(path_to_string(pair / "target"), "target", {}, {}, cancel);
  if (!target) return std::unexpected(target.error());
  // Dates are collected for the donor alone, since its baseline is what separates the user's edits
  // from the files they started with.
  auto donor = read_project_inventory(path_to_string(pair / "donor"), "donor", {},
                                      {.collectDates = true}, cancel);
  if (!donor) return std::unexpected(donor.error());
  chain.target = std::move(*target);
  chain.donor = std::move(*donor);
  // Fails early, because without a baseline the scan would be skipped and the later checks would
  // fail for a less obvious reason.
  if (!chain.donor.baseline) return std::unexpected("the generated donor has no baseline");
  // Both go together: the record of user changes must not outlive the baseline it is paired with.
  // This has to happen before the scope is worked out from the donor.
  if (!keep_baseline) {
    chain.donor.baseline.reset();
    chain.donor.userChanges.reset();
  }
  const fs::path target_root = pair / "target";
  const fs::path donor_root = pair / "donor";

  const auto selection = normalize_event_selection(std::nullopt);
  const PlanScope scope = plan_scope("changes", chain.donor);
  const auto bank_selected = collect_bank_selected_events(chain.target, selection);
  auto candidates = collect_candidate_events(chain.target, chain.donor, selection, bank_selected,
                                             scope.onlyChanges);
  // The order matters further on: an object needed by several events is credited to the first one
  // that reaches it.
  std::stable_sort(candidates.begin(), candidates.end());
  const auto transplant = collect_transplant_events(candidates, chain.donor);

  auto stage = run_reference_stage(transplant, chain.target, chain.donor, {}, cancel);
  if (!stage) return std::unexpected(stage.error());
  chain.references = std::move(*stage);
  // Without a baseline nothing can be called created by the user, so the list stays empty and the
  // scan below is skipped as well.
  if (chain.donor.baseline) {
    chain.created = collect_created_events(chain.donor, chain.target, selection);
    std::stable_sort(chain.created.begin(), chain.created.end());
  }
  // The baseline is tested first because the scan dereferences it.
  if (chain.donor.baseline &&
      donor_object_scan_needed(chain.references, chain.created, chain.donor, scope.includeEvents)) {
    auto index = scan_donor_user_objects(donor_root, *chain.donor.baseline, cancel);
    if (!index) return std::unexpected(index.error());
    chain.index = std::move(*index);
  }

  // Gathers in one set every id that the search should look for: the missing references, the ids
  // that the index adds, and the references inside created events. This way the event files are
  // searched once for all of them.
  std::set<std::string> needed;
  for (const auto& [path, references] : chain.references.missingReferencesByEvent) {
    for (const auto& reference : references)
      needed.insert(reference.id);
  }
  // Passes the set gathered so far along with the index, so this must come after the loop over the
  // missing references and before the search.
  if (chain.index) insert_indexed_reference_ids(*chain.index, needed);
  for (const auto& path : chain.created) {
    auto text = read_text_lossy(donor_root / chain.donor.events.at(path).file);
    // A created event whose text cannot be read is skipped here and adds no ids to the search.
    if (!text) continue;
    for (const auto& reference : collect_external_references(*text, false))
      needed.insert(reference.id);
  }
  auto search = search_ids_in_event_files(needed, donor_root, target_root, cancel);
  if (!search) return std::unexpected(search.error());
  // Paths are collected first and erased in a second loop, so the map is not changed while it is
  // being walked.
  std::vector<std::string> emptied;
  for (auto it = chain.references.missingReferencesByEvent.begin();
       it != chain.references.missingReferencesByEvent.end(); ++it) {
    // Drops the references that the search settled. The map's iterator hands out its value for
    // writing through value(), while the second member is only read here.
    retain_unresolved_references(it.value(), search->inEventFileIds);
    if (it->second.empty()) emptied.push_back(it->first);
  }
  // An event with no references left must leave the map, or the passes would still treat it as one
  // with something missing.
  for (const auto& path : emptied)
    chain.references.missingReferencesByEvent.erase(path);
  if (chain.index) {
    // The search results have to be stored before the passes run, since those receive the index
    // and not the search.
    store_id_search_results(*chain.index, *search);
    // The reference stage may already have collected the target's ids. In that case they are
    // reused and the target is not read a second time.
    if (chain.references.targetIdsCollected) {
      chain.present = chain.references.targetObjectIds;
    } else {
      auto ids = collect_project_object_ids(target_root, cancel);
      if (!ids) return std::unexpected(ids.error());
      chain.present = std::move(*ids);
    }
  }

  // Holds pointers to local objects, which is fine because the passes finish before the chain is
  // moved out to the caller.
  const UserObjectPassInput input{&chain.target, &chain.donor, target_root, &chain.created,
                                  &cancel};
  // The missing map and the present set are changed by this call, so the tests see them as the
  // passes left them. Without an index both optional arguments are null.
  auto results = run_user_object_passes(
      chain.index ? &*chain.index : nullptr, chain.references.missingReferencesByEvent,
      chain.references.outputBusByEvent, chain.index ? &chain.present : nullptr, input);
  if (!results) return std::unexpected(results.error());
  chain.results = std::move(*results);
  return chain;
}

// Writing and analysing the pair is done once for the whole suite, and the tests only read the
// shared chain. A test that needs to change files belongs in the variants below, which build a
// pair of their own.
class UserObjectScenario : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    defs_ = new Defs();
    auto pair = fg::write_scenario_pair(dir_->path() / "pair", defs_->defs);
    // A failed assertion only leaves this function, so the later pointers stay null. SetUp relies
    // on that to detect a failed build.
    ASSERT_TRUE(pair.has_value()) << pair.error();
    pair_ = new fg::ScenarioPair(std::move(*pair));
    auto chain = run_chain(dir_->path() / "pair");
    ASSERT_TRUE(chain.has_value()) << chain.error();
    chain_ = new Chain(std::move(*chain));
  }
  static void TearDownTestSuite() {
    // Released in the reverse order of creation. Deleting a null pointer does nothing, so this
    // also works after a setup that stopped halfway.
    delete chain_;
    delete pair_;
    delete defs_;
    delete dir_;
  }
  void SetUp() override {
    // Without this check each test would dereference a null chain after a failed build, and the
    // crash would hide the first error.
    if (chain_ == nullptr) GTEST_SKIP() << "the scenario could not be built";
  }

  // Gives the relative path of a designed case by its name. An unknown name throws instead of
  // returning an empty path that might pass a comparison.
  static std::string object(const std::string& name) { return pair_->object_cases.at(name); }
  static fs::path donor_root() { return dir_->path() / "pair" / "donor"; }

  static testing::TempDir* dir_;
  static Defs* defs_;
  static fg::ScenarioPair* pair_;
  static Chain* chain_;
};
testing::TempDir* UserObjectScenario::dir_ = nullptr;
Defs* UserObjectScenario::defs_ = nullptr;
fg::ScenarioPair* UserObjectScenario::pair_ = nullptr;
Chain* UserObjectScenario::chain_ = nullptr;

TEST_F(UserObjectScenario, AUserPresetTravelsWithTheFirstEventAndIsPresentForTheSecond) {
  const auto& by_event = chain_->results.userObjectsByEvent;
  ASSERT_TRUE(by_event.contains("Vehicles/Tank/Engine Load"));
  ASSERT_TRUE(by_event.contains("Vehicles/Tank/Tracks"));
  EXPECT_EQ(chain_->paths_of(by_event.at("Vehicles/Tank/Engine Load")),
            std::vector<std::string>{object("user_effect_preset")});
  // "Engine Load" sorts before "Tracks" and so receives the file. The empty list shows that the
  // second event was walked and found the preset already present.
  EXPECT_TRUE(by_event.at("Vehicles/Tank/Tracks").empty());
  EXPECT_FALSE(chain_->results.missingDescriptionsByEvent.contains("Vehicles/Tank/Tracks"));
}

TEST_F(UserObjectScenario, AnAutomatorOfAPresetTheGameRemadeIsLeftOut) {
  EXPECT_EQ(chain_->results.leftOutAutomators, std::set<std::string>{defs_->old_automator});
  EXPECT_EQ(chain_->results.automationLeftOutByEvent.at("Vehicles/Tank/Engine Load"),
            std::vector<std::string>{"Shared Compressor"});
  // No other event may lose automation: one re-made automator, one affected event.
  EXPECT_EQ(chain_->results.automationLeftOutByEvent.size(), 1u);
  // The cut automator and the brought preset together settle all that this event lacked, so it
  // must not be reported as incomplete.
  EXPECT_FALSE(chain_->results.missingDescriptionsByEvent.contains("Vehicles/Tank/Engine Load"));
}

TEST_F(UserObjectScenario, BaseObjectsTheGameDroppedAndANestedEventAreBrought) {
  const auto& by_event = chain_->results.userObjectsByEvent;
  ASSERT_TRUE(by_event.contains("Ambience/Cave"));
  // Only the first file is compared, so the test does not depend on what else the walk brings
  // after it.
  EXPECT_EQ(chain_->paths_of(by_event.at("Ambience/Cave")).front(),
            object("base_effect_preset_removed_by_game"));
  ASSERT_TRUE(by_event.contains("Ambience/Forest"));
  const auto forest = chain_->paths_of(by_event.at("Ambience/Forest"));
  const std::string birds =
      "Metadata/Event/" + pair_->donor.event_id_by_path.at("Ambience/Forest/Birds") + ".xml";
  ASSERT_FALSE(forest.empty());
  EXPECT_EQ(forest.front(), birds);

  // Turns the brought positions into plan operations, to check that the kind of source is told
  // apart as well. This preset is expected as a base object, with the reason that belongs to it.
  auto cave =
      plan_user_object_operations(chain_->index->files, by_event.at("Ambience/Cave"), donor_root(),
                                  "Ambience/Cave", TRANSPLANTED_EVENT_OBJECT_REASON);
  ASSERT_TRUE(cave.has_value()) << cave.error();
  ASSERT_FALSE(cave->empty());
  EXPECT_EQ(cave->front().destinationRelativePath, object("base_effect_preset_removed_by_game"));
  EXPECT_EQ(cave->front().sourceKind, SourceKind::DonorBaseObject);
  EXPECT_EQ(cave->front().reason, BASE_OBJECT_REASON);
  auto nested = plan_user_object_operations(chain_->index->files, by_event.at("Ambience/Forest"),
                                            donor_root(), "Ambience/Forest",
                                            TRANSPLANTED_EVENT_OBJECT_REASON);
  ASSERT_TRUE(nested.has_value()) << nested.error();
  ASSERT_FALSE(nested->empty());
  EXPECT_EQ(nested->front().destinationRelativePath, birds);
  // An event brought by another event gets its own source kind, although the operation itself is
  // an ordinary user-object one.
  EXPECT_EQ(nested->front().sourceKind, SourceKind::DonorNestedEvent);
  EXPECT_EQ(nested->front().operationKind, OperationKind::UserObject);
}

TEST_F(UserObjectScenario, TheUsersBusIsBroughtOnceAndRoutesEveryEventOnIt) {
  // My Explosion (a created event) brings "User FX" first; Cave and Pistol then only route to it.
  const auto& results = chain_->results;
  EXPECT_EQ(results.donorRoutingEvents,
            (std::vector<std::string>{"Ambience/Cave", "Weapons/Guns/Pistol"}));
  // Asserted before the element access below, which would be undefined on an empty list.
  ASSERT_EQ(results.createdEventObjects.size(), 1u);
  EXPECT_EQ(results.createdEventObjects[0].eventPath, "Mods/My Explosion");
  const auto brought = chain_->paths_of(results.createdEventObjects[0].positions);
  const std::set<std::string> brought_set(brought.begin(), brought.end());
  EXPECT_EQ(brought.front(),
            "Metadata/Event/" + pair_->donor.event_id_by_path.at("Mods/My Explosion") + ".xml");
  for (const char* name : {"user_bus", "user_bank", "user_event_folder", "user_parameter_preset"})
    EXPECT_TRUE(brought_set.contains(object(name))) << name;
  // The set drops duplicates, so equal sizes prove that no file is listed twice in the closure.
  EXPECT_EQ(brought.size(), brought_set.size());
  // An empty entry, not a missing one: the event routes to the donor's bus but has nothing of its
  // own to copy.
  EXPECT_TRUE(results.userObjectsByEvent.at("Weapons/Guns/Pistol").empty());
  // Looks through every transplanted event, since a second copy operation for the same bus file
  // would be planned if any of them listed it too.
  for (const auto& [path, positions] : results.userObjectsByEvent) {
    for (const auto& file : chain_->paths_of(positions))
      EXPECT_NE(file, object("user_bus")) << path;
  }
  EXPECT_TRUE(chain_->present.contains(pair_->donor.event_id_by_path.at("Mods/My Explosion")));
}

TEST_F(UserObjectScenario, RoutingToAnUnchangedDroppedBusOrAnIncompleteUserBusKeepsTheTargets) {
  const auto& results = chain_->results;
  // Wind routes to "Old Ambience", which the user never touched: no walk, no entry.
  EXPECT_FALSE(results.userObjectsByEvent.contains("Ambience/Wind"));
  // Searched by name, so this test does not depend on where the entry stands in the list.
  const auto stinger =
      std::find_if(results.leftBehind.begin(), results.leftBehind.end(),
                   [](const LeftBehindItem& item) { return item.name == "Music/Stinger"; });
  ASSERT_NE(stinger, results.leftBehind.end());
  // "User Wet" is the user's bus, but its output leads to the dropped "Old Ambience". The single
  // unmet relationship is therefore "output", and the event keeps the target's routing.
  EXPECT_EQ(*stinger, (LeftBehindItem{"Event",
                                      "Music/Stinger",
                                      chain_->donor.events.at("Music/Stinger").file,
                                      LeftBehindReason::KeptRouting,
                                      {"output"},
                                      false}));
  // The bus was walked and then given up, so its id must not be left among the present ones.
  EXPECT_FALSE(chain_->present.contains(defs_->user_wet));
  for (const char* path : {"Ambience/Wind", "Music/Stinger"}) {
    EXPECT_EQ(
        std::count(results.donorRoutingEvents.begin(), results.donorRoutingEvents.end(), path), 0)
        << path;
  }
}

TEST_F(UserObjectScenario, AnEventTheGameKeepsUnderAnotherIdIsNeitherBroughtNorCreated) {
  const auto& results = chain_->results;
  // The user's edit of "Weapons/Guns/Laser", which the game moved: a "moved" entry.
  const auto& laser = chain_->donor.events.at("Weapons/Guns/Laser");
  // The whole entry is compared, which also fixes the reason and the empty list of relationships
  // for a moved event.
  EXPECT_NE(
      std::find(results.leftBehind.begin(), results.leftBehind.end(),
                LeftBehindItem{
                    "Event", "Weapons/Guns/Laser", laser.file, LeftBehindReason::Moved, {}, false}),
      results.leftBehind.end());
  // River plays the user's "UI/Hover", whose path the game holds under another id.
  EXPECT_TRUE(
      chain_->index->conflictingEventIds.contains(pair_->donor.event_id_by_path.at("UI/Hover")));
  // The name appears because the donor's file was found and read. What stops the event is the
  // conflict over its path, not a failed lookup.
  EXPECT_EQ(results.missingDescriptionsByEvent.at("Ambience/River"),
            std::vector<std::string>{"event \"Hover\""});
  EXPECT_FALSE(results.userObjectsByEvent.contains("Ambience/River"));
  // An unresolved event stays in the map, whereas the passes remove those they settle.
  EXPECT_TRUE(chain_->references.missingReferencesByEvent.contains("Ambience/River"));
  EXPECT_EQ(results.missingDescriptionsByEvent.size(), 1u);
}

TEST_F(UserObjectScenario, TheLeftBehindEntriesAreTheMovedEventAndTheKeptRouting) {
  // Nothing for Wind, whose unchanged bus the game dropped, nor for the created event the plan
  // brings whole.
  const auto file = [](const char* path) { return chain_->donor.events.at(path).file; };
  // Both content and order are compared. The moved event comes before the kept routing although
  // "Music" sorts before "Weapons", so the list is not sorted by path.
  EXPECT_EQ(chain_->results.leftBehind, (std::vector<LeftBehindItem>{{"Event",
                                                                      "Weapons/Guns/Laser",
                                                                      file("Weapons/Guns/Laser"),
                                                                      LeftBehindReason::Moved,
                                                                      {},
                                                                      false},
                                                                     {"Event",
                                                                      "Music/Stinger",
                                                                      file("Music/Stinger"),
                                                                      LeftBehindReason::KeptRouting,
                                                                      {"output"},
                                                                      false}}));
  // The one created event is brought whole, so there is no created event with missing
  // relationships.
  EXPECT_TRUE(chain_->results.createdEventsMissing.empty());
}

TEST(UserObjectScenarioVariants, WithoutABaselineOnlyRelationshipsDescribeTheMissing) {
  testing::TempDir dir;
  const Defs defs;
  ASSERT_TRUE(fg::write_scenario_pair(dir / "pair", defs.defs).has_value());
  // False drops the baseline after reading, so the same generated files go through the chain as if
  // no dates could be used.
  auto chain = run_chain(dir / "pair", false);
  ASSERT_TRUE(chain.has_value()) << chain.error();
  EXPECT_FALSE(chain->index.has_value());
  EXPECT_TRUE(chain->created.empty());
  const auto& results = chain->results;
  EXPECT_TRUE(results.userObjectsByEvent.empty());
  EXPECT_TRUE(results.leftOutAutomators.empty());
  EXPECT_TRUE(results.donorRoutingEvents.empty());
  EXPECT_TRUE(results.leftBehind.empty());
  // Compare the shared chain, where this event gets its preset from the donor. The output to "User
  // FX" is not listed, since routing is kept apart from the missing references.
  EXPECT_EQ(results.missingDescriptionsByEvent.at("Ambience/Cave"),
            std::vector<std::string>{"preset"});
  EXPECT_EQ(results.missingDescriptionsByEvent.at("Ambience/Forest"),
            std::vector<std::string>{"event"});
  // The automator is reported as missing here, because cutting the automation needs an index to
  // find the preset that holds it. The two names are sorted.
  EXPECT_EQ(results.missingDescriptionsByEvent.at("Vehicles/Tank/Engine Load"),
            (std::vector<std::string>{"automator", "preset"}));
}

TEST(UserObjectScenarioVariants, AnUnreadableUserObjectFileEndsTheScan) {
  testing::TempDir dir;
  const Defs defs;
  auto pair = fg::write_scenario_pair(dir / "pair", defs.defs);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  // The file is locked before the chain runs, and the pair is private to this test, so the shared
  // scenario is not affected.
  const fs::path vca = dir / "pair" / "donor" / pair->object_cases.at("user_vca");
  const testing::UnreadableFile lock(vca);
  if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
  auto chain = run_chain(dir / "pair");
  // The error must reach the caller with its text unchanged. Ignoring the file would give a plan
  // that silently lacks one of the user's objects.
  ASSERT_FALSE(chain.has_value());
  EXPECT_EQ(chain.error(), vca.string() + ": Permission denied");
}

TEST(UserObjectScenarioVariants, ObjectFilesLinkedFromOutsideTheProjectAreNeverRead) {
  testing::TempDir dir;
  testing::TempDir outside;
  const Defs defs;
  auto pair = fg::write_scenario_pair(dir / "pair", defs.defs);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  const fs::path donor = dir / "pair" / "donor";
  // The user's preset and the nested event, each replaced by a link to a copy outside.
  const std::string birds =
      "Metadata/Event/" + pair->donor.event_id_by_path.at("Ambience/Forest/Birds") + ".xml";
  // The copy is made before the original is removed and keeps its file name. Name, id and content
  // all stay the same, so the place the link leads to is the only difference.
  for (const std::string& relative : {pair->object_cases.at("user_effect_preset"), birds}) {
    const fs::path copy = outside.path() / fs::path(relative).filename();
    fs::copy_file(donor / relative, copy);
    fs::remove(donor / relative);
    fs::create_symlink(copy, donor / relative);
  }
  auto chain = run_chain(dir / "pair");
  // A link that leads outside is passed over like a missing file. It must not end the run as an
  // unreadable one does.
  ASSERT_TRUE(chain.has_value()) << chain.error();
  ASSERT_TRUE(chain->index.has_value());
  for (const auto& file : chain->index->files) {
    EXPECT_NE(file.relativePath, pair->object_cases.at("user_effect_preset"));
    EXPECT_NE(file.relativePath, birds);
  }
  // Nothing the passes bring comes from a link (the walks would have brought both files).
  const auto& results = chain->results;
  // Gathers the positions from both places where the passes report files, the transplanted events
  // and the created ones, so that neither can hide a linked file.
  std::vector<std::size_t> brought;
  for (const auto& [path, positions] : results.userObjectsByEvent)
    brought.insert(brought.end(), positions.begin(), positions.end());
  for (const auto& created : results.createdEventObjects)
    brought.insert(brought.end(), created.positions.begin(), created.positions.end());
  for (const auto& file : chain->paths_of(brought)) {
    EXPECT_NE(file, pair->object_cases.at("user_effect_preset"));
    EXPECT_NE(file, birds);
  }
  // Two outcomes are accepted, no entry or an empty one. The test for the entry comes first
  // because at() throws when it is absent.
  EXPECT_FALSE(results.userObjectsByEvent.contains("Ambience/Forest") &&
               !results.userObjectsByEvent.at("Ambience/Forest").empty());
}

}  // namespace
}  // namespace tolvaric::fmod
