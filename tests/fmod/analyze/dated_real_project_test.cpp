// A real project dated as a modder's copy: the analysis finds the base version and exactly the
// edits the test helper made (skipped when the real projects are absent).

#include "common/dated_real_pair.h"
#include "common/test_support.h"
#include "fmod/analyze/project_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

struct DatedCase {
  const char* older;
  const char* newer;
};

class DatedRealProjects : public ::testing::TestWithParam<DatedCase> {};

TEST_P(DatedRealProjects, TheBaselineFindsExactlyTheEdits) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  testing::TempDir dir;
  const testing::DatedEditOptions options{
      .eventEdits = 3,
      .objectEdits = 2,
      .newerProject = testing::real_fixtures_root() / GetParam().newer};
  const testing::DatedRealProject project =
      testing::make_dated_real_project(dir.path(), GetParam().older, options);
  ASSERT_EQ(project.editedEventIds.size(), 3u);
  ASSERT_EQ(project.editedObjectIds.size(), 2u);
  for (const auto& file : project.editedEventFiles) {
    EXPECT_TRUE(std::filesystem::exists(options.newerProject / file)) << file;
    EXPECT_NE(testing::read_file(project.root / file).find("edited by the modder"),
              std::string::npos);
  }

  CancelFlag cancel{false};
  auto inventory = read_project_inventory(project.root.string(), "donor", ProgressCallback{},
                                          {.collectDates = true}, cancel);
  ASSERT_TRUE(inventory.has_value()) << inventory.error();
  ASSERT_TRUE(inventory->baseline.has_value());
  EXPECT_EQ(inventory->baseline->timeMs, static_cast<double>(testing::DATED_BASE_TIME_MS));
  ASSERT_TRUE(inventory->userChanges.has_value());
  EXPECT_EQ(inventory->userChanges->events, 3u);

  std::vector<std::string> changedEvents;
  for (const auto& [path, record] : inventory->events) {
    if (record.changedSinceBaseline.value_or(false)) changedEvents.push_back(record.id);
  }
  std::sort(changedEvents.begin(), changedEvents.end());
  EXPECT_EQ(changedEvents, project.editedEventIds);

  std::vector<std::string> changedObjects;
  for (const auto& object : inventory->userChanges->objects)
    changedObjects.push_back(object.relativePath);
  std::vector<std::string> edited;
  for (const auto& file : project.editedObjectFiles)
    edited.push_back(file.generic_string());
  std::sort(changedObjects.begin(), changedObjects.end());
  std::sort(edited.begin(), edited.end());
  EXPECT_EQ(changedObjects, edited);
  EXPECT_TRUE(inventory->userChanges->audioFiles.empty());
}

// What one analysis learnt of its files serves that analysis alone: files edited after it (an
// event folder the analysis read, an object file it only looked at, an AudioFile whose listed
// size it read at) are seen by the next analysis with their new times and texts.
TEST_P(DatedRealProjects, TheNextAnalysisSeesFilesEditedAfterThisOne) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  testing::TempDir dir;
  const testing::DatedRealProject project = testing::make_dated_real_project(
      dir.path(), GetParam().older, {.eventEdits = 1, .objectEdits = 0, .newerProject = {}});
  CancelFlag cancel{false};
  const auto analyse = [&] {
    return read_project_inventory(project.root.string(), "donor", ProgressCallback{},
                                  {.collectDates = true}, cancel);
  };
  auto first = analyse();
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(first->userChanges.has_value());
  EXPECT_TRUE(first->userChanges->objects.empty());

  const auto first_file = [&](const char* folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry :
         std::filesystem::directory_iterator(project.root / "Metadata" / folder))
      files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files.at(0);
  };
  const std::filesystem::path eventFolder = first_file("EventFolder");
  const std::filesystem::path group = first_file("Group");
  testing::set_mtime_ms(eventFolder, testing::DATED_EDIT_TIME_MS);
  testing::set_mtime_ms(group, testing::DATED_EDIT_TIME_MS);
  // An AudioFile that an event points to, saved again with a longer asset path.
  std::string audioId;
  std::string assetPath;
  for (const auto& [path, event] : first->events) {
    for (const DirectAudioAsset& asset : event.directAudioAssets) {
      if (audioId.empty()) {
        audioId = asset.audioId;
        assetPath = asset.assetPath;
      }
    }
  }
  ASSERT_FALSE(audioId.empty());
  const std::filesystem::path audioFile =
      project.root / "Metadata" / "AudioFile" / (audioId + ".xml");
  std::string text = testing::read_file(audioFile);
  const std::size_t at = text.find(assetPath);
  ASSERT_NE(at, std::string::npos);
  const std::string longer = "moved/" + std::string(70'000, 'x') + "/" + assetPath;
  text.replace(at, assetPath.size(), longer);
  testing::write_file(audioFile, text);
  testing::set_mtime_ms(audioFile, testing::DATED_BASE_TIME_MS);

  auto next = analyse();
  ASSERT_TRUE(next.has_value()) << next.error();
  ASSERT_TRUE(next->userChanges.has_value());
  std::vector<std::string> changed;
  for (const auto& object : next->userChanges->objects)
    changed.push_back(object.relativePath);
  std::sort(changed.begin(), changed.end());
  std::vector<std::string> expected = {
      std::filesystem::relative(eventFolder, project.root).generic_string(),
      std::filesystem::relative(group, project.root).generic_string()};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(changed, expected);
  EXPECT_EQ(next->userChanges->otherMetadata.at("EventFolder"), 1u);
  EXPECT_EQ(next->userChanges->otherMetadata.at("Group"), 1u);
  std::optional<std::string> seen;
  for (const auto& [path, event] : next->events) {
    for (const DirectAudioAsset& asset : event.directAudioAssets) {
      if (asset.audioId == audioId) seen = asset.assetPath;
    }
  }
  EXPECT_EQ(seen, longer);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DatedRealProjects,
                         ::testing::Values(DatedCase{"pt-recreation-2023", "pt-recreation-2026"},
                                           DatedCase{"subnautica-mod-2023", "subnautica-mod-2024"}),
                         [](const auto& info) {
                           std::string name = info.param.older;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace tolvaric::fmod
