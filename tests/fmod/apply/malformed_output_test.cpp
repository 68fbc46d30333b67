// What is not well-formed XML never passes as a good result: a damaged donor event file is left
// out of a whole apply, and a damaged metadata file written by an apply is reported by its
// validation and never counted as an exact match.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "apply_fixture.h"
#include "fixturegen/scenario.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/execute_apply.h"
#include "fmod/apply/output_folders.h"
#include "fmod/xml/well_formed.h"
#include "support/json.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first `keep` bytes of a file, its modification time kept (a user's edit stays one).
void cut_file(const fs::path& file, std::size_t keep) {
  const auto time = fs::last_write_time(file);
  const std::string bytes = read_file(file);
  ASSERT_GT(bytes.size(), keep) << file;
  write_file(file, bytes.substr(0, keep));
  fs::last_write_time(file, time);
}

class MalformedWritten : public SmallPairTest {
 protected:
  // A copy apply of plan into a new folder named after stamp.
  ApplyContext copy_context(std::shared_ptr<MigrationPlan> plan, const std::string& stamp) {
    ApplyContext c;
    c.reporter = make_apply_progress_reporter(log_.callback(), false);
    c.targetRoot = pair_.target;
    c.donorRoot = pair_.donor;
    c.cancel = &job_;
    c.plan = std::move(plan);
    c.targetInventory = pair_.target_inventory;
    c.donorInventory = pair_.donor_inventory;
    c.progress = log_.callback();
    c.stamp = stamp;
    c.applyMode = ApplyMode::Copy;
    fs::create_directories(dir_ / "out");
    c.appliedRoot = dir_ / "out" / (std::string(MIGRATION_OUTPUT_PREFIX) + stamp);
    return c;
  }
};

TEST_F(MalformedWritten, ValidationReportsEveryDamagedMetadataFile) {
  // A plan made by hand that carries a cut event file and a cut AudioFile file over: the
  // validation must not call the event an exact match, and must list both files.
  const std::string shot = event_file(pair_.shot_id);
  const std::string audio = audio_file_file(pair_.mod_audio_id);
  cut_file(pair_.donor / shot, read_file(pair_.donor / shot).size() / 2);
  cut_file(pair_.donor / audio, read_file(pair_.donor / audio).size() - 4);
  for (const bool patch : {true, false}) {
    SCOPED_TRACE(patch ? "rewritten" : "copied as it is");
    auto plan =
        plan_of(pair_, {planned(pair_, OperationKind::EventXml, shot, shot, {"Sfx/Shot"}, patch),
                        planned(pair_, OperationKind::AudiofileMetadata, audio, audio)});
    const ApplyContext c =
        copy_context(plan, patch ? "2025-03-07T14-05-09-123Z" : "2025-03-07T14-05-10-123Z");

    const auto result = execute_apply(c);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_FALSE(is_well_formed_xml(read_file(c.appliedRoot / shot)));
    const MigrationValidation& v = result->validation;
    EXPECT_EQ(v.transplantedEventCount, 1u);
    EXPECT_EQ(v.transplantedEventsExactMatch, 0u);
    EXPECT_THAT(v.transplantedEventsDifferentFromExpectedXml, ElementsAre("Sfx/Shot"));
    std::vector<std::string> expected{audio, shot};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(v.malformedMetadataFiles, expected);
  }
}

TEST_F(MalformedWritten, WholeFilesAreNotReported) {
  const std::string shot = event_file(pair_.shot_id);
  const std::string mine = event_file(pair_.mine_id);
  auto plan =
      plan_of(pair_, {planned(pair_, OperationKind::EventXml, shot, shot, {"Sfx/Shot"}, true),
                      planned(pair_, OperationKind::UserObject, mine, mine)});
  const ApplyContext c = copy_context(plan, "2025-03-07T14-05-09-123Z");
  const auto result = execute_apply(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(result->validation.malformedMetadataFiles, IsEmpty());
  EXPECT_EQ(result->validation.transplantedEventsExactMatch, 1u);
}

TEST(MalformedDonorApply, CutUserEventIsLeftOutOfADirectApply) {
  // A user's edited event file cut after 3,000 bytes and still dated as the user's edit.
  TempDir dir;
  auto pair = fixturegen::make_scenario_pair(dir.path() / "pair", 7);
  ASSERT_TRUE(pair.has_value()) << pair.error();
  std::string cut_path;
  for (const std::string& path : pair->user_changed_event_paths) {
    if (pair->target.event_id_by_path.contains(path)) {
      cut_path = path;
      break;
    }
  }
  ASSERT_FALSE(cut_path.empty());
  const std::string donor_file =
      "Metadata/Event/" + pair->donor.event_id_by_path.at(cut_path) + ".xml";
  const std::string target_file =
      "Metadata/Event/" + pair->target.event_id_by_path.at(cut_path) + ".xml";
  const std::size_t size = read_file(pair->donor.root / donor_file).size();
  cut_file(pair->donor.root / donor_file, std::min<std::size_t>(3000, size / 2));
  const std::string target_before = read_file(pair->target.root / target_file);

  ApplyRequest request;
  request.applyMode = ApplyMode::Direct;
  request.targetProjectPath = pair->target.root.string();
  request.donorProjectPath = pair->donor.root.string();
  request.scope = "changes";
  JobCancellation job;
  const auto result = apply_migration(request, nullptr, ProgressCallback{}, job);
  ASSERT_TRUE(result.has_value()) << result.error();

  EXPECT_EQ(result->planSummary.skippedEventTransplantUnsafe, 1u);
  EXPECT_GT(result->planSummary.eventXmlOperations, 0u);
  EXPECT_EQ(read_file(pair->target.root / target_file), target_before);
  const MigrationValidation& v = result->validation;
  EXPECT_THAT(v.malformedMetadataFiles, IsEmpty());
  EXPECT_THAT(v.transplantedEventsDifferentFromExpectedXml, IsEmpty());
  EXPECT_EQ(v.transplantedEventsExactMatch, v.transplantedEventCount);

  const Json manifest = Json::parse(read_file(result->manifestPath));
  bool listed = false;
  for (const Json& item : manifest["plan"]["skippedSamples"]) {
    if (item["code"] == "event_transplant_unsafe" && item["eventPath"] == cut_path) listed = true;
  }
  EXPECT_TRUE(listed) << cut_path;
  // Every metadata file of the migrated project still parses.
  for (const auto& entry : fs::recursive_directory_iterator(pair->target.root / "Metadata")) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    EXPECT_TRUE(is_well_formed_xml(read_file(entry.path()))) << entry.path();
  }
}

}  // namespace
}  // namespace tolvaric::fmod
