// File and folder names that are not UTF-8 (a Latin-1 byte, as projects copied from older systems
// carry): every file access uses the name's own bytes; only what is shown or written into JSON
// uses the text with the byte replaced.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "apply_fixture.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/project_folder.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_migration.h"
#include "support/json.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::Contains;

// "é" in Latin-1: a byte that is no UTF-8 on its own.
constexpr char LATIN1_E = '\xE9';

TEST(NonUtf8Names, AProjectFolderNamedWithALatin1ByteIsFound) {
  TempDir dir;
  const fs::path project = dir / (std::string("Proj") + LATIN1_E + "to");
  write_file(project / "Metadata/Event/.keep", "");
  for (const std::string& given : {project.string(), "  " + project.string() + "/ "}) {
    const auto found = validate_project_folder(given);
    ASSERT_TRUE(found.has_value()) << found.error();
    EXPECT_EQ(found->native(), project.native());
  }
}

// A generated pair with file dates (the user's own work is told apart by them), placed in a folder
// whose name carries the byte; in the donor, the file of an edited event and the file of an event
// the user made are renamed to carry it too (FMOD Studio finds an object by the id inside its
// file, not by the file's name).
class NonUtf8Apply : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pair = fixturegen::make_scenario_pair(dir_ / (std::string("mod") + LATIN1_E), 7);
    ASSERT_TRUE(pair.has_value()) << pair.error();
    target_ = pair->target.root;
    donor_ = pair->donor.root;
    CancelFlag cancel{false};
    const auto donor =
        read_project_inventory(donor_.native(), "donor", {}, {.collectDates = true}, cancel);
    ASSERT_TRUE(donor.has_value()) << donor.error();
    for (const char* event : {EDITED, CREATED}) {
      ASSERT_TRUE(donor->events.contains(event)) << event;
      const fs::path file = donor_ / donor->events.at(event).file;
      const fs::path renamed = file.parent_path() / (file.stem().native() + LATIN1_E + ".xml");
      fs::rename(file, renamed);
      renamed_[event] = fs::relative(renamed, donor_).native();
    }
  }

  static constexpr const char* EDITED = "Ambience/Cave";
  static constexpr const char* CREATED = "Mods/My Explosion";
  TempDir dir_;
  fs::path target_;
  fs::path donor_;
  std::map<std::string, std::string> renamed_;
};

TEST_F(NonUtf8Apply, EventFilesAndFoldersNamedWithALatin1ByteAreMigrated) {
  CancelFlag cancel{false};
  const auto donor =
      read_project_inventory(donor_.native(), "donor", {}, {.collectDates = true}, cancel);
  ASSERT_TRUE(donor.has_value()) << donor.error();
  // The inventory keeps the bytes for file access; its JSON shows the replaced text.
  EXPECT_EQ(donor->projectPath, donor_.native());
  EXPECT_EQ(donor->events.at(CREATED).file, renamed_[CREATED]);
  const std::string shown = to_compact_json(inventory_payload_json(*donor));
  EXPECT_NE(shown.find("mod\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(shown.find(LATIN1_E), std::string::npos);

  for (const char* mode : {"copy", "direct"}) {
    SCOPED_TRACE(mode);
    const fs::path target = dir_ / (std::string("novo") + LATIN1_E + "-" + mode);
    fs::copy(target_, target, fs::copy_options::recursive);
    ApplyRequest request;
    request.applyMode = parse_apply_mode(mode);
    request.targetProjectPath = target.native();
    request.donorProjectPath = donor_.native();
    request.outputRootPath = (dir_ / (std::string("out") + LATIN1_E)).native();
    request.scope = "changes";
    JobCancellation job;
    const auto result = apply_migration(request, nullptr, {}, job);
    ASSERT_TRUE(result.has_value()) << result.error();

    // The user's new event was brought under its own file name, not left behind.
    for (const LeftBehindItem& item : result->leftBehind)
      EXPECT_NE(item.name, CREATED);
    EXPECT_THAT(result->validation.addedUserEventPaths, Contains(CREATED));
    const fs::path applied = result->appliedProjectPath;
    EXPECT_TRUE(fs::is_regular_file(applied / renamed_[CREATED]));
    // The edited event was transplanted from its renamed file and matches what the transplant
    // gives.
    const auto& different = result->validation.transplantedEventsDifferentFromExpectedXml;
    EXPECT_THAT(different, ::testing::Not(Contains(EDITED)));
    EXPECT_GE(result->validation.transplantedEventCount, 1u);
    EXPECT_TRUE(fs::is_regular_file(fs::path(result->manifestPath)));
    // What is written into JSON is valid UTF-8.
    const std::string json = to_compact_json(apply_result_json(*result));
    EXPECT_EQ(json.find(LATIN1_E), std::string::npos);
    EXPECT_TRUE(is_valid_utf8(read_file(result->manifestPath)));
  }
}

}  // namespace
}  // namespace tolvaric::fmod
