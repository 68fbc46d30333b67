// Whole plan runs on a pair with enough events to keep every worker pool busy: the same plan
// whatever the thread timing, a cancel at each stage, and every field of the summary.

#include "fmod/analyze/project_reader.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/build_plan.h"
#include "support/json.h"

#include "plan_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvaric::fmod {
namespace {
using namespace plan_testing;

std::string numbered(const char* prefix, int i) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%04d", prefix, i);
  return text;
}

// `count` common events, all changed by the user. Each donor event brings its own AudioFile and
// asset and one of five shared ones (merged operations); with missing_references every seventh
// points at "{lost}", which only two donor event files define and the target lacks (skipped and
// left behind). Every fourth own asset is already in the target with the same bytes (dropped),
// the next one with other bytes (replaced), and target events 1 and 2 share one file, so event
// 2's rewrite is a destination conflict.
void add_many_events(Pair& pair, int count, bool missing_references) {
  pair.target.object("Group", "MixerGroup", "{bus}");
  pair.target.object("ParameterPreset", "ParameterPreset", "{param}");
  for (int k = 0; k < 5; ++k) {
    const std::string id = numbered("{shared-", k) + "}";
    pair.donor.write("Metadata/AudioFile/" + id + ".xml", object_file_xml("AudioFile", id));
    pair.donor.write(numbered("Assets/sfx/shared-", k) + ".wav", numbered("shared ", k));
  }
  if (missing_references) {
    for (const char* id : {"{def-b}", "{def-a}"}) {
      pair.donor.write(std::string("Metadata/Event/") + id + ".xml",
                       event_xml(id, "def", "{bus}", {{"GameParameter", "{lost}", {}}}));
    }
  }
  for (int i = 0; i < count; ++i) {
    const std::string path = numbered("Many/e", i);
    const std::string id = numbered("{m", i) + "}";
    const std::string own = numbered("{own-", i) + "}";
    const std::string shared = numbered("{shared-", i % 5) + "}";
    const std::string target_id = numbered("{t", i) + "}";
    pair.target.event(path, target_id, event_xml(target_id, "t", "{bus}"));
    const bool lost = missing_references && i % 7 == 0;
    EventRecord& donor = pair.donor.event(
        path, id,
        event_xml(id, "d", "{bus}",
                  {{"SingleSound", id + "-s", {{"audioFile", own}}},
                   {"Condition", id + "-c", {{"parameter", lost ? "{lost}" : "{param}"}}}}));
    donor.classCounts["SingleSound"] = 1;
    donor.changedSinceBaseline = true;
    const std::string own_asset = numbered("sfx/own-", i) + ".wav";
    const std::string shared_asset = numbered("sfx/shared-", i % 5) + ".wav";
    donor.directAudioAssets = {DirectAudioAsset{true, own_asset, own},
                               DirectAudioAsset{true, shared_asset, shared}};
    donor.directAudioRefs = {own, shared};
    donor.directAudioRefHealth["metadata_and_asset_file"] = 2;
    pair.donor.write("Metadata/AudioFile/" + own + ".xml", object_file_xml("AudioFile", own));
    pair.donor.write("Assets/" + own_asset, numbered("own ", i));
    if (i % 4 == 0) pair.target.write("Assets/" + own_asset, numbered("own ", i));
    if (i % 4 == 1) pair.target.write("Assets/" + own_asset, numbered("own ", i) + "!");
  }
  if (count > 2) {
    pair.target.inventory.events.at(numbered("Many/e", 2)).file =
        pair.target.inventory.events.at(numbered("Many/e", 1)).file;
  }
}

std::expected<MigrationPlan, std::string> run_plan(const Pair& pair,
                                                   const ProgressCallback& progress,
                                                   std::optional<std::string> scope = {},
                                                   std::optional<EventSelection> selection = {}) {
  const CancelFlag cancel{false};
  return build_migration_plan(pair.target.inventory, pair.donor.inventory, selection, scope,
                              progress, cancel);
}

// The reply without what names the run (its id and time), plus the ids counted as present.
Json comparable(const MigrationPlan& plan) {
  Json json = plan_reply_json(plan);
  json.erase("id");
  json.erase("createdAt");
  json["nestedObjectIds"] = plan.nestedObjectIds;
  return json;
}

TEST(PlanRuns, TheSamePlanWhateverTheThreadTiming) {
  Pair pair;
  add_many_events(pair, 260, true);
  auto first = run_plan(pair, ProgressCallback{});
  ASSERT_TRUE(first.has_value()) << first.error();
  // The fixture reaches what a race would disturb: merges, a conflict, skips, dropped copies.
  EXPECT_EQ(first->summary.destinationConflicts, 1u);
  EXPECT_EQ(first->summary.skippedEventReferencesMissing, 38u);
  EXPECT_EQ(first->summary.skippedUnchanged, 55u);  // i % 4 == 0 and i % 7 != 0
  EXPECT_EQ(first->leftBehind.size(), 38u);
  const Json expected = comparable(*first);

  // The progress callback runs on the workers that finish an item: stalling some of them, a
  // different share each run, reorders which worker takes which item.
  for (int run = 1; run <= 3; ++run) {
    std::atomic<int> calls{0};
    const ProgressCallback stalling = [&](Progress) {
      if (++calls % run == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2 * run));
    };
    auto again = run_plan(pair, stalling);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(comparable(*again), expected) << "run " << run;
  }
  // Plans side by side, each pool competing with the others for the cores.
  std::vector<std::expected<MigrationPlan, std::string>> side_by_side(4);
  {
    std::vector<std::jthread> threads;
    for (auto& result : side_by_side) {
      threads.emplace_back([&] { result = run_plan(pair, ProgressCallback{}); });
    }
  }
  for (const auto& result : side_by_side) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(comparable(*result), expected);
  }
}

// The plan made on a thread allowed one processor only, so that every pool it starts runs a
// single worker and each stage's items are handled strictly in list order.
std::expected<MigrationPlan, std::string> plan_on_one_processor(
    const std::function<std::expected<MigrationPlan, std::string>()>& make) {
  std::expected<MigrationPlan, std::string> plan = std::unexpected(std::string("not run"));
  testing::run_on_one_processor([&] {
    ASSERT_EQ(processor_count(), 1u);
    plan = make();
  });
  return plan;
}

// Enough events for several probe batches (the next one probed while the last one's operations
// are added) and thousands of identical-destination checks, with merges, a conflict, skipped
// events and dropped copies among them: the reply is the same byte for byte.
TEST(PlanRuns, ManyEventsGiveTheSamePlanOnOneProcessorAsOnMany) {
  Pair pair;
  add_many_events(pair, 2600, true);
  for (const char* scope : {"aggressive", "audio_table"}) {
    SCOPED_TRACE(scope);
    const auto make = [&] { return run_plan(pair, ProgressCallback{}, std::string(scope)); };
    auto many = make();
    ASSERT_TRUE(many.has_value()) << many.error();
    auto one = plan_on_one_processor(make);
    ASSERT_TRUE(one.has_value()) << one.error();
    EXPECT_EQ(comparable(*one).dump(), comparable(*many).dump());
    if (std::string_view(scope) == "aggressive") {
      EXPECT_EQ(many->summary.destinationConflicts, 1u);
      EXPECT_EQ(many->summary.skippedEventReferencesMissing, 372u);  // i % 7 == 0
      EXPECT_EQ(many->summary.skippedUnchanged, 557u);               // i % 4 == 0 and i % 7 != 0
    }
  }
}

// Real projects: hundreds of events with their own audio, nested objects and routing.
TEST(PlanRuns, RealPairGivesTheSamePlanOnOneProcessorAsOnMany) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const CancelFlag cancel{false};
  const auto read = [&](const char* folder, const char* label) {
    return read_project_inventory((testing::real_fixtures_root() / folder).string(), label,
                                  ProgressCallback{}, {}, cancel);
  };
  auto target = read("pt-recreation-2026", "target");
  ASSERT_TRUE(target.has_value()) << target.error();
  auto donor = read("pt-recreation-2023", "donor");
  ASSERT_TRUE(donor.has_value()) << donor.error();
  const auto make = [&] {
    return build_migration_plan(*target, *donor, std::nullopt, std::string("aggressive"),
                                ProgressCallback{}, cancel);
  };
  auto many = make();
  ASSERT_TRUE(many.has_value()) << many.error();
  // The events shared by both versions are transplanted, and most of their files are unchanged.
  EXPECT_GT(many->summary.eventXmlOperations, 100u);
  EXPECT_GT(many->summary.skippedUnchanged, 100u);
  auto one = plan_on_one_processor(make);
  ASSERT_TRUE(one.has_value()) << one.error();
  EXPECT_EQ(comparable(*one).dump(), comparable(*many).dump());
}

TEST(PlanRuns, ACancelDuringEachStageEndsThePlan) {
  struct Case {
    const char* name;
    bool missing_references;  // makes the id search run
    std::function<bool(const Progress&)> trigger;
    bool compare_stage_follows;  // whether plan-compare records may still arrive
  };
  auto references = [](const Progress& p) { return p.stageKey == "plan-references"; };
  const Case cases[] = {
      {"while the target's ids are read", false,
       [=](const Progress& p) { return references(p) && p.current == 0; }, false},
      {"in the middle of the reference checks", false,
       [=](const Progress& p) { return references(p) && p.current == 200; }, false},
      {"in the id search", true,
       [=](const Progress& p) { return references(p) && p.current == p.total && p.total > 0; },
       false},
      {"in the probes of the transplanted events' files", false,
       [=](const Progress& p) { return references(p) && p.current == p.total && p.total > 0; },
       false},
      {"in the middle of the identical-destination check", false,
       [](const Progress& p) { return p.stageKey == "plan-compare" && p.current == 250; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    add_many_events(pair, 260, c.missing_references);
    CancelFlag cancel{false};
    std::mutex lock;
    bool triggered = false;
    bool compared_after = false;
    const ProgressCallback progress = [&](Progress p) {
      std::lock_guard guard(lock);
      if (triggered && p.stageKey == "plan-compare") compared_after = true;
      if (!triggered && c.trigger(p)) {
        triggered = true;
        cancel = true;
      }
    };
    auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                     std::nullopt, progress, cancel);
    EXPECT_TRUE(triggered);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error(), "FMOD_CANCELLED");
    if (!c.compare_stage_follows) {
      EXPECT_FALSE(compared_after);
    }
  }
}

TEST(PlanRuns, EveryFieldOfTheSummary) {
  EventSelection folders;
  folders.mode = "event_folders";
  folders.eventPathPrefixes = std::vector<std::string>{"many"};
  folders.excludedEventPaths = std::vector<std::string>{"Many/e0003"};
  struct Case {
    const char* name;
    std::optional<std::string> scope;
    std::optional<EventSelection> selection;
    PlanSummary expected;  // bytesToCopy is checked against the operations
  };
  // Eight events; 0 and 7 lack {lost}; 2 conflicts with 1; own asset 4 is already there.
  // Aggressive: events 1-6 bring 5 rewrites, 6 own and 5 shared AudioFiles, 6 own assets (one
  // dropped) and 5 shared ones; 5 rewrites and own assets 1 and 5 replace files.
  PlanSummary aggressive;
  aggressive.eventXmlOperations = 5;
  aggressive.metadataOperations = 11;
  aggressive.directAssetOperations = 10;
  aggressive.operations = 26;
  aggressive.filesToReplace = 7;
  aggressive.destinationConflicts = 1;
  aggressive.skippedUnchanged = 1;
  aggressive.skippedTotal = 3;
  aggressive.skippedEventReferencesMissing = 2;
  aggressive.eventsConsidered = 8;
  aggressive.selectedCommonEvents = 8;
  aggressive.leftBehind = 2;
  // Changes in the folder "Many" without event 3: events 1, 2, 4, 5 and 6 are transplanted,
  // sharing AudioFiles 0, 1, 2 and 4.
  PlanSummary changes = aggressive;
  changes.eventXmlOperations = 4;
  changes.metadataOperations = 9;
  changes.directAssetOperations = 8;
  changes.operations = 21;
  changes.filesToReplace = 6;
  changes.eventsConsidered = 7;
  changes.selectedCommonEvents = 7;
  changes.eventSelectionActive = true;
  changes.eventSelectionMode = SelectionMode::EventFolders;
  changes.scope = MigrationScope::Changes;
  changes.onlyChanges = true;
  // Only the AudioTable stage runs: the common events are selected, none is an AudioTable
  // candidate.
  PlanSummary audio_table;
  audio_table.scope = MigrationScope::AudioTable;
  audio_table.selectedCommonEvents = 8;
  const Case cases[] = {
      {"aggressive", std::nullopt, std::nullopt, aggressive},
      {"changes in a folder", "changes", folders, changes},
      {"audio_table", "audio_table", std::nullopt, audio_table},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    add_many_events(pair, 8, true);
    pair.donor.inventory.baseline = DateBaseline{1.0e12, 0.9, 100, 0.0};
    pair.donor.inventory.userChanges = UserChanges{};
    auto plan = run_plan(pair, ProgressCallback{}, c.scope, c.selection);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    PlanSummary expected = c.expected;
    for (const PlanOperation& op : plan->operations)
      expected.bytesToCopy += op.sourceSize;
    EXPECT_EQ(plan_summary_json(plan->summary), plan_summary_json(expected));
    EXPECT_EQ(plan->operations.size(), expected.operations);
    EXPECT_EQ(plan->leftBehind.size(), expected.leftBehind);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
