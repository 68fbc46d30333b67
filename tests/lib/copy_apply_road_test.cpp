// A copy apply's failures as the page receives them through the command layer: the message, and
// no copy under a finished name.

#include "fmod/apply/apply_migration.h"
#include "fmod/apply/output_folders.h"
#include "fmod/apply/undo_record.h"
#include "lib/engine_fixture.h"

#include <gtest/gtest.h>

namespace tolvaric::testing {
namespace {

namespace fs = std::filesystem;

// SetUp in the base class creates target_, donor_ and an empty output_ for each test, so a name
// found in output_ afterwards was left there by the apply under test.
class CopyApplyRoad : public ScenarioPairTest {
 protected:
  // Runs a copy apply through the command layer. envelope_of fails the test if the call was
  // refused, so an apply failure has to arrive as an ordinary reply with success false.
  Json apply(const std::optional<std::string>& plan_id) {
    return envelope_of(driver_.call("fmod_apply_migration",
                                    apply_args(target_, donor_, output_, "copy", plan_id)));
  }
  std::vector<std::string> output_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(output_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  CommandDriver driver_;
};

TEST_F(CopyApplyRoad, ANewProjectWithAnUnfinishedDirectApplyIsRefused) {
  fmod::UndoRecord record;
  // The record is written by hand where a direct apply on target_ would keep its backup. No apply
  // runs first, so the record alone has to cause the refusal, and the error ends with that
  // folder's path.
  record.creates = {{"Metadata/Event/{00000000-0000-0000-0000-000000000001}.xml", {}}};
  const fs::path backup = fmod::backup_root_for(target_, "2025-01-01T00-00-00-000Z");
  ASSERT_TRUE(fmod::write_undo_record(backup, record).has_value());
  const Json reply = apply(std::nullopt);
  EXPECT_EQ(reply["success"], false);
  EXPECT_EQ(reply["error"], std::string(fmod::COPY_OF_INTERRUPTED_APPLY_ERROR) + backup.string());
  EXPECT_TRUE(output_names().empty());
}

TEST_F(CopyApplyRoad, AnUnreadableDonorFileIsNamedAndLeavesNoCopy) {
  fs::path source;
  {
    // This driver lives in its own block so that it is gone before the file is locked.
    CommandDriver planning;
    for (const auto& [path, label] : {std::pair{target_, "target"}, std::pair{donor_, "donor"}}) {
      ASSERT_EQ(
          envelope_of(planning.call("fmod_analyze_project", analyze_args(path, label)))["success"],
          true);
    }
    const Json plan = envelope_of(planning.call("fmod_create_plan", R"({"scope":"changes"})"));
    ASSERT_EQ(plan["success"], true);
    ASSERT_FALSE(plan["plan"]["operations"].empty());
    // The first operation of the plan supplies a donor file that the copy has to read; a file
    // outside the plan might never be opened.
    source = donor_ / plan["plan"]["operations"][0]["sourceRelativePath"].get<std::string>();
  }
  const UnreadableFile lock(source);
  if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
  // The layer's threads start now, without the rights that pass over file permissions.
  CommandDriver driver;
  const Json reply = envelope_of(driver.call(
      "fmod_apply_migration", apply_args(target_, donor_, output_, "copy", std::nullopt)));
  EXPECT_EQ(reply["success"], false);
  EXPECT_EQ(reply["error"], source.string() + ": Permission denied");
  EXPECT_TRUE(output_names().empty());
}

}  // namespace
}  // namespace tolvaric::testing
