// The reader on a generated scenario pair: the generator knows the base moment it gave the donor's
// files and every edit it made afterwards, so the baseline and the user changes have exact answers.
#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/project_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvaric::fmod {
namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::vector<std::string> event_paths(const ProjectInventory& inventory) {
  std::vector<std::string> paths;
  for (const auto& [path, record] : inventory.events)
    paths.push_back(path);
  return sorted(paths);
}

struct BaseMoment {
  const char* name;
  std::int64_t spreadMs;
  // A spread copy writes the folder and bank files before the first event file, so they fall
  // before the run of sampled times that makes the baseline and read as the user's; the generator
  // expects them unchanged. Only the one-second copy has exact object expectations.
  bool exactObjects;
};

class ScenarioAnalysis : public ::testing::TestWithParam<BaseMoment> {};

TEST_P(ScenarioAnalysis, DonorBaselineAndUserChangesAreTheGeneratorsEdits) {
  testing::TempDir dir;
  fixturegen::ScenarioOptions options;
  options.base_spread_ms = GetParam().spreadMs;
  auto pair = fixturegen::make_scenario_pair(dir.path() / "pair", 7, options);
  ASSERT_TRUE(pair.has_value()) << pair.error();

  CancelFlag cancel{false};
  auto donor = read_project_inventory(pair->donor.root.string(), "donor", nullptr,
                                      {.collectDates = true}, cancel);
  ASSERT_TRUE(donor.has_value()) << donor.error();

  ASSERT_TRUE(donor->baseline.has_value());
  EXPECT_DOUBLE_EQ(donor->baseline->timeMs, pair->baseline_time_ms);
  EXPECT_DOUBLE_EQ(donor->baseline->spanMs, pair->baseline_span_ms);
  EXPECT_DOUBLE_EQ(donor->baseline->share, pair->baseline_share);
  EXPECT_EQ(donor->baseline->sampleSize, pair->baseline_sample_size);

  ASSERT_TRUE(donor->userChanges.has_value());
  const UserChanges& changes = *donor->userChanges;
  EXPECT_EQ(changes.events, pair->user_changed_event_ids.size());
  std::vector<std::string> changedPaths;
  for (const auto& [path, record] : donor->events) {
    if (record.changedSinceBaseline) changedPaths.push_back(path);
  }
  EXPECT_EQ(sorted(changedPaths), pair->user_changed_event_paths);

  std::vector<std::string> listed;
  std::vector<std::string> replaced;
  const std::size_t metadataChanged = pair->user_changed_audio_file_ids.size();
  for (std::size_t i = 0; i < changes.audioFiles.size(); ++i) {
    (i < metadataChanged ? listed : replaced).push_back(changes.audioFiles[i].id);
  }
  EXPECT_EQ(sorted(listed), pair->user_changed_audio_file_ids);
  // Replaced assets come after the listed files, already in id order.
  EXPECT_EQ(replaced, pair->user_replaced_asset_audio_file_ids);
  EXPECT_TRUE(changes.assetDatesKnown);

  ASSERT_EQ(changes.tableFiles.size(), pair->user_changed_table_files.size());
  for (std::size_t i = 0; i < changes.tableFiles.size(); ++i) {
    const auto& got = changes.tableFiles[i];
    const auto& want = pair->user_changed_table_files[i];
    EXPECT_EQ(got.key, want.key);
    EXPECT_EQ(got.file, want.file);
    EXPECT_EQ(got.sourceDirectory, want.source_directory);
    EXPECT_EQ(got.bank, want.bank);
    EXPECT_EQ(got.bankId, want.bank_id);
  }

  if (GetParam().exactObjects) {
    std::vector<std::pair<std::string, std::string>> objects, expectedObjects;
    for (const auto& o : changes.objects)
      objects.emplace_back(o.relativePath, o.folder);
    for (const auto& o : pair->user_changed_objects) {
      expectedObjects.emplace_back(o.relative_path, o.folder);
    }
    EXPECT_EQ(objects, expectedObjects);

    std::vector<std::pair<std::string, std::uint64_t>> other(changes.otherMetadata.begin(),
                                                             changes.otherMetadata.end());
    EXPECT_EQ(other, pair->user_changed_other_metadata);
  }
}

INSTANTIATE_TEST_SUITE_P(Donor, ScenarioAnalysis,
                         ::testing::Values(BaseMoment{"OneSecond", 0, true},
                                           BaseMoment{"SpreadOverMinutes",
                                                      std::int64_t{20} * 60 * 1000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScenarioAnalysisCounts, BothProjectsMatchTheirIntent) {
  testing::TempDir dir;
  auto pair = fixturegen::make_scenario_pair(dir.path() / "pair", 11);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  CancelFlag cancel{false};
  for (const fixturegen::ProjectIntent* intent : {&pair->target, &pair->donor}) {
    SCOPED_TRACE(intent->root.string());
    auto inv = read_project_inventory(intent->root.string(), "target", nullptr, {}, cancel);
    ASSERT_TRUE(inv.has_value()) << inv.error();
    const ProjectSummary& s = inv->summary;
    EXPECT_EQ(event_paths(*inv), intent->event_paths);
    EXPECT_EQ(s.eventCount + s.eventPathsDuplicateCount, intent->event_files);
    EXPECT_EQ(s.audioFileMetadataCount, intent->audio_file_files);
    EXPECT_EQ(s.assetFileCount, intent->asset_files);
    EXPECT_EQ(s.assetTotalBytes, intent->asset_bytes);
    EXPECT_EQ(s.bankCount, intent->bank_count);
    EXPECT_EQ(s.audioTableCount, intent->audio_table_count);
    EXPECT_EQ(s.eventFolderCount, intent->event_folder_count);
    EXPECT_EQ(s.cachePdcCount, intent->cache_pdc_count);
    EXPECT_EQ(s.missingFolderCount, 0u);
    for (const auto& [path, id] : intent->event_id_by_path) {
      auto it = inv->events.find(path);
      ASSERT_NE(it, inv->events.end()) << path;
      EXPECT_EQ(it->second.id, id) << path;
    }
    // Without collected dates the baseline is still computed, but no user changes are made.
    EXPECT_FALSE(inv->userChanges.has_value());
    for (const auto& [path, record] : inv->events)
      EXPECT_FALSE(record.changedSinceBaseline);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
