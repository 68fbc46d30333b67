#include "fmod/compare/project_comparison.h"

#include "inventory_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

using compare_test::add_event;
using compare_test::make_event;

std::vector<std::string> paths_of(const std::vector<PathSample>& samples) {
  std::vector<std::string> paths;
  for (const PathSample& sample : samples)
    paths.push_back(sample.path);
  return paths;
}

std::vector<std::string> paths_of(const std::vector<EventComparison>& comparisons) {
  std::vector<std::string> paths;
  for (const EventComparison& comparison : comparisons)
    paths.push_back(comparison.path);
  return paths;
}

ProjectInventory inventory_of(const std::vector<std::string>& paths) {
  ProjectInventory inventory;
  for (const std::string& path : paths)
    add_event(inventory, make_event(path));
  return inventory;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> target;
  std::vector<std::string> donor;
  EventPathSet targetSet;
  EventPathSet donorSet;
  std::uint64_t targetEvents;
  std::uint64_t donorEvents;
  std::vector<std::string> common;
  std::vector<std::string> targetOnly;
  std::vector<std::string> donorOnly;
};

const SplitCase SPLIT_CASES[] = {
    {"no_sets_selects_everything",
     {"A/x", "A/y", "B/z"},
     {"A/y", "B/z", "C/w"},
     std::nullopt,
     std::nullopt,
     3,
     3,
     {"A/y", "B/z"},
     {"A/x"},
     {"C/w"}},
    {"empty_target_set_selects_no_target_event",
     {"A/x", "A/y"},
     {"A/y", "C/w"},
     EventPathSet{std::in_place},
     std::nullopt,
     0,
     2,
     {},
     {},
     {"A/y", "C/w"}},
    {"empty_donor_set_makes_every_target_event_target_only",
     {"A/x", "A/y"},
     {"A/y"},
     std::nullopt,
     EventPathSet{std::in_place},
     2,
     0,
     {},
     {"A/x", "A/y"},
     {}},
    {"common_event_left_out_of_donor_set_is_target_only",
     {"A/x", "A/y"},
     {"A/x", "A/y"},
     std::nullopt,
     EventPathSet{{"A/x"}},
     2,
     1,
     {"A/x"},
     {"A/y"},
     {}},
    {"common_event_left_out_of_target_set_is_donor_only",
     {"A/x", "A/y"},
     {"A/x", "A/y"},
     EventPathSet{{"A/y"}},
     std::nullopt,
     1,
     2,
     {"A/y"},
     {},
     {"A/x"}},
    {"set_paths_are_exact_text",
     {"A/x", "A/y"},
     {"A/x"},
     EventPathSet{{"a/x", "A/y ", "A/y"}},
     std::nullopt,
     1,
     1,
     {},
     {"A/y"},
     {"A/x"}},
    {"set_entries_not_in_the_project_are_ignored",
     {"A/x"},
     {"A/x"},
     EventPathSet{{"A/x", "Z/none"}},
     EventPathSet{{"A/x", "Z/none"}},
     1,
     1,
     {"A/x"},
     {},
     {}},
};

class Split : public ::testing::TestWithParam<SplitCase> {};

TEST_P(Split, MatchesEventsByPathWithinTheSelections) {
  const SplitCase& c = GetParam();
  const ProjectInventory target = inventory_of(c.target);
  const ProjectInventory donor = inventory_of(c.donor);
  const ProjectComparison result = compare_projects(target, donor, c.targetSet, c.donorSet);
  const ComparisonSummary& s = result.summary;

  EXPECT_EQ(s.targetEvents, c.targetEvents);
  EXPECT_EQ(s.donorEvents, c.donorEvents);
  EXPECT_EQ(s.commonEvents, c.common.size());
  EXPECT_EQ(s.targetOnlyEvents, c.targetOnly.size());
  EXPECT_EQ(s.donorOnlyEvents, c.donorOnly.size());
  EXPECT_EQ(s.commonEvents + s.targetOnlyEvents, s.targetEvents);
  EXPECT_EQ(s.commonEvents + s.donorOnlyEvents, s.donorEvents);
  EXPECT_EQ(paths_of(result.targetOnlySamples), c.targetOnly);
  EXPECT_EQ(paths_of(result.donorOnlySamples), c.donorOnly);
  // Events without sound are all "preserve_target": the strategy count is the common count.
  const std::uint64_t preserved =
      s.strategyCounts.contains("preserve_target") ? s.strategyCounts.at("preserve_target") : 0;
  EXPECT_EQ(preserved, c.common.size());
}

INSTANTIATE_TEST_SUITE_P(Comparison, Split, ::testing::ValuesIn(SPLIT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompareProjects, SortsEveryListByBytes) {
  // Map order differs from byte order, which differs from a case-insensitive or name order.
  const std::vector<std::string> paths = {"events/a",        "Events/a", "Events/B", "Events/a/b",
                                          "Events/\xC3\xA9", "Events/z", "Events/A"};
  std::vector<std::string> sorted = {"Events/A", "Events/B",        "Events/a", "Events/a/b",
                                     "Events/z", "Events/\xC3\xA9", "events/a"};
  ProjectInventory target;
  ProjectInventory donor;
  for (const std::string& path : paths) {
    // Empty target against a donor with sound: every common event is high risk.
    add_event(target, make_event(path));
    add_event(donor, make_event(path, {{"MultiSound", 1}}));
    add_event(target, make_event("T/" + path));
    add_event(donor, make_event("D/" + path));
  }
  const ProjectComparison result = compare_projects(target, donor);
  EXPECT_EQ(paths_of(result.highRiskEvents), sorted);
  std::vector<std::string> target_only;
  std::vector<std::string> donor_only;
  for (const std::string& path : sorted) {
    target_only.push_back("T/" + path);
    donor_only.push_back("D/" + path);
  }
  EXPECT_EQ(paths_of(result.targetOnlySamples), target_only);
  EXPECT_EQ(paths_of(result.donorOnlySamples), donor_only);
}

enum class Kind { AudioTable, DirectCompare, HighRisk, TargetOnly, DonorOnly };

struct CapCase {
  const char* name;
  Kind kind;
  std::size_t events;
  std::size_t listed;
};

const CapCase CAP_CASES[] = {
    {"audio_table_candidates_81", Kind::AudioTable, 81, 80},
    {"audio_table_candidates_80", Kind::AudioTable, 80, 80},
    {"direct_compare_candidates_51", Kind::DirectCompare, 51, 50},
    {"high_risk_81", Kind::HighRisk, 81, 80},
    {"target_only_51", Kind::TargetOnly, 51, 50},
    {"donor_only_51", Kind::DonorOnly, 51, 50},
    {"donor_only_3", Kind::DonorOnly, 3, 3},
};

class SampleCaps : public ::testing::TestWithParam<CapCase> {};

TEST_P(SampleCaps, ListTheFirstInByteOrderWhileTheSummaryCountsAll) {
  const CapCase& c = GetParam();
  ProjectInventory target;
  ProjectInventory donor;
  std::vector<std::string> expected;
  // Inserted in descending order so that the map order is the reverse of the byte order.
  for (std::size_t i = c.events; i-- > 0;) {
    char path[32];
    std::snprintf(path, sizeof path, "Ev/%03zu", i);
    switch (c.kind) {
      case Kind::AudioTable: {
        EventRecord t = make_event(path, {{"ProgrammerSound", 1}});
        t.programmerNames = {"key"};
        add_event(target, t);
        add_event(donor, make_event(path));
        break;
      }
      case Kind::DirectCompare:
        add_event(target, make_event(path, {{"SingleSound", 1}}));
        add_event(donor, make_event(path, {{"SingleSound", 1}}, {{"metadata_and_asset_file", 1}}));
        break;
      case Kind::HighRisk:
        add_event(target, make_event(path));
        add_event(donor, make_event(path, {{"SingleSound", 1}}, {{"metadata_and_asset_file", 1}}));
        break;
      case Kind::TargetOnly:
        add_event(target, make_event(path));
        break;
      case Kind::DonorOnly:
        add_event(donor, make_event(path));
        break;
    }
  }
  for (std::size_t i = 0; i < c.listed; ++i) {
    char path[32];
    std::snprintf(path, sizeof path, "Ev/%03zu", i);
    expected.emplace_back(path);
  }
  const ProjectComparison result = compare_projects(target, donor);
  const ComparisonSummary& s = result.summary;
  switch (c.kind) {
    case Kind::AudioTable:
      EXPECT_EQ(s.audioTableCandidateEvents, c.events);
      EXPECT_EQ(paths_of(result.audioTableCandidates), expected);
      break;
    case Kind::DirectCompare:
      EXPECT_EQ(s.directEventCompareCandidates, c.events);
      EXPECT_EQ(paths_of(result.directEventCompareCandidates), expected);
      break;
    case Kind::HighRisk:
      EXPECT_EQ(s.highRiskCommonEvents, c.events);
      EXPECT_EQ(s.manualTransplantCandidates, c.events);
      EXPECT_EQ(paths_of(result.highRiskEvents), expected);
      break;
    case Kind::TargetOnly:
      EXPECT_EQ(s.targetOnlyEvents, c.events);
      EXPECT_EQ(paths_of(result.targetOnlySamples), expected);
      break;
    case Kind::DonorOnly:
      EXPECT_EQ(s.donorOnlyEvents, c.events);
      EXPECT_EQ(paths_of(result.donorOnlySamples), expected);
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Comparison, SampleCaps, ::testing::ValuesIn(CAP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<std::string> keys_of(const CountMap& map) {
  std::vector<std::string> keys;
  for (const auto& [key, count] : map)
    keys.push_back(key);
  return keys;
}

TEST(CompareProjects, SummaryMapsCountInFirstSeenOrderOfSortedPaths) {
  ProjectInventory target;
  ProjectInventory donor;
  // Map order c, a, b; sorted order a, b, c decides the key order of the maps.
  EventRecord c_target = make_event("c", {{"SingleSound", 1}});
  add_event(target, c_target);
  add_event(donor, make_event("c"));
  EventRecord a_target = make_event("a");
  a_target.bankNames = {"Music"};
  add_event(target, a_target);
  EventRecord a_donor = make_event("a", {{"MultiSound", 1}});
  a_donor.id = "{other}";
  add_event(donor, a_donor);
  add_event(target, make_event("b", {{"SingleSound", 1}}));
  add_event(donor, make_event("b", {{"SingleSound", 2}}, {{"missing_metadata_and_cache", 2}}));

  const ProjectComparison result = compare_projects(target, donor);
  const ComparisonSummary& s = result.summary;
  // a: manual review (high); b: donor incomplete (high); c: no donor direct (low).
  EXPECT_EQ(keys_of(s.strategyCounts),
            (std::vector<std::string>{"manual_review_empty_target",
                                      "preserve_target_donor_direct_incomplete",
                                      "preserve_target_no_donor_direct"}));
  EXPECT_EQ(keys_of(s.riskCounts), (std::vector<std::string>{"high", "low"}));
  EXPECT_EQ(s.riskCounts.at("high"), 2u);
  EXPECT_EQ(s.riskCounts.at("low"), 1u);
  EXPECT_EQ(keys_of(s.riskReasonCounts),
            (std::vector<std::string>{"common_path_different_guid", "bank_membership_differs",
                                      "sound_signature_differs",
                                      "donor_direct_refs_missing_metadata_and_cache"}));
  EXPECT_EQ(s.riskReasonCounts.at("sound_signature_differs"), 3u);
  EXPECT_EQ(s.riskReasonCounts.at("common_path_different_guid"), 1u);
  EXPECT_EQ(s.commonDifferentGuid, 1u);
  EXPECT_EQ(s.commonSameGuid, 2u);
  EXPECT_EQ(s.commonDifferentBankSignature, 1u);
  EXPECT_EQ(s.commonDifferentSoundSignature, 3u);
  EXPECT_EQ(s.manualTransplantCandidates, 1u);
  EXPECT_EQ(s.highRiskCommonEvents, 2u);
  EXPECT_EQ(paths_of(result.highRiskEvents), (std::vector<std::string>{"a", "b"}));
}

TEST(CompareProjects, IdenticalProjectsHaveOnlyReferenceRisks) {
  ProjectInventory project;
  add_event(project, make_event("A/clean", {{"SingleSound", 1}}, {{"metadata_and_asset_file", 1}}));
  add_event(project, make_event("A/cached", {{"SingleSound", 1}}, {{"cache_pdc_only", 1}}));
  EventRecord keyed = make_event("A/keyed", {{"ProgrammerSound", 1}});
  keyed.programmerNames = {"absent"};
  add_event(project, keyed);

  const ProjectComparison result = compare_projects(project, project);
  const ComparisonSummary& s = result.summary;
  EXPECT_EQ(s.commonEvents, 3u);
  EXPECT_EQ(s.commonSameGuid, 3u);
  EXPECT_EQ(s.commonDifferentBankSignature + s.commonDifferentSoundSignature, 0u);
  EXPECT_EQ(keys_of(s.riskReasonCounts),
            (std::vector<std::string>{"donor_direct_refs_cache_only",
                                      "target_programmer_keys_missing_from_audio_tables"}));
  EXPECT_EQ(s.targetOnlyEvents + s.donorOnlyEvents, 0u);
}

TEST(CompareProjects, EmptyInventoriesGiveEmptyComparison) {
  const ProjectComparison result = compare_projects(ProjectInventory{}, ProjectInventory{});
  EXPECT_EQ(result.summary.commonEvents, 0u);
  EXPECT_TRUE(result.summary.strategyCounts.empty());
  EXPECT_TRUE(result.highRiskEvents.empty());
  EXPECT_TRUE(result.targetOnlySamples.empty());
}

TEST(PathSamples, TakeTheSignatureFromTheGivenInventory) {
  ProjectInventory inventory;
  add_event(inventory, make_event("x", {{"MultiSound", 2}}));
  add_event(inventory, make_event("y"));
  const std::vector<PathSample> samples = path_samples({"y", "x"}, 5, inventory);
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0], (PathSample{"y", "no_sound_modules"}));
  EXPECT_EQ(samples[1], (PathSample{"x", "MultiSound:2"}));
  EXPECT_EQ(path_samples({"y", "x"}, 1, inventory).size(), 1u);
  EXPECT_TRUE(path_samples({"y"}, 0, inventory).empty());
}

}  // namespace
}  // namespace tolvaric::fmod
