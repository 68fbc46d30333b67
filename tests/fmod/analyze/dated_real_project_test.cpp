// A real project dated as a modder's copy: the analysis finds the base version and exactly the
// edits the test helper made (skipped when the real projects are absent).

#include "common/dated_real_pair.h"
#include "common/test_support.h"
#include "fmod/analyze/project_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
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
