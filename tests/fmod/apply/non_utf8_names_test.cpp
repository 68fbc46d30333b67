// File and folder names that are not UTF-8 (a Latin-1 byte, as projects copied from older systems
// carry): every file access uses the name's own bytes; only what is shown or written into JSON
// uses the text with the byte replaced.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "fmod/analyze/project_folder.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_migration.h"
#include "support/json.h"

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

class NonUtf8Apply : public ::testing::Test {
 protected:
  void SetUp() override {
    pair_ = make_small_pair(dir_ / (std::string("mod") + LATIN1_E));
    // The donor's edited event and the user's own new event both sit in files whose names carry
    // the byte (FMOD Studio finds an object by the id inside the file, not by the file's name).
    for (const std::string& id : {pair_.shot_id, pair_.mine_id}) {
      const fs::path file = pair_.donor / event_file(id);
      const fs::path renamed = file.parent_path() / (file.stem().string() + LATIN1_E + ".xml");
      fs::rename(file, renamed);
    }
  }

  TempDir dir_;
  SmallPair pair_;
};

TEST_F(NonUtf8Apply, EventFilesAndFoldersNamedWithALatin1ByteAreMigrated) {
  CancelFlag cancel{false};
  const auto donor = read_project_inventory(pair_.donor.native(), "donor", {}, false, true, cancel);
  ASSERT_TRUE(donor.has_value()) << donor.error();
  // The inventory keeps the bytes for file access, and its JSON shows the replaced text.
  EXPECT_EQ(donor->projectPath, pair_.donor.native());
  const std::string shown = to_compact_json(inventory_payload_json(*donor));
  EXPECT_NE(shown.find("mod\xEF\xBF\xBD"), std::string::npos);
  EXPECT_EQ(shown.find(std::string("mod") + LATIN1_E), std::string::npos);

  for (const char* mode : {"copy", "direct"}) {
    SCOPED_TRACE(mode);
    ApplyRequest request;
    request.applyMode = mode;
    request.targetProjectPath = pair_.target.native();
    request.donorProjectPath = pair_.donor.native();
    request.outputRootPath = (dir_ / (std::string("out") + LATIN1_E)).native();
    request.scope = "aggressive";
    JobCancellation job;
    const auto result = apply_migration(request, nullptr, {}, job);
    ASSERT_TRUE(result.has_value()) << result.error();

    // The user's new event was brought, not left behind for want of its own file.
    for (const LeftBehindItem& item : result->leftBehind)
      EXPECT_NE(item.name, "Mine");
    EXPECT_THAT(result->validation.addedUserEventPaths, Contains("Sfx/Mine"));
    // The edited event was transplanted and matches what the transplant gives.
    EXPECT_GE(result->validation.transplantedEventCount, 1u);
    EXPECT_EQ(result->validation.transplantedEventsExactMatch,
              result->validation.transplantedEventCount);
    EXPECT_TRUE(result->validation.transplantedEventsDifferentFromExpectedXml.empty());
    // The applied folder is reached by its bytes.
    EXPECT_TRUE(fs::is_regular_file(fs::path(result->manifestPath)));
    const fs::path applied = result->appliedProjectPath;
    EXPECT_TRUE(fs::exists(applied / event_file(pair_.shot_id)));
    // What is written into JSON is valid UTF-8.
    const std::string json = to_compact_json(apply_result_json(*result));
    EXPECT_EQ(json.find(LATIN1_E), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
