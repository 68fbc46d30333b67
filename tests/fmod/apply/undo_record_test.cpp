#include "fmod/apply/undo_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "fmod/apply/output_folders.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::HasSubstr;

TEST(UndoRecord, NamesComeBackAsTheSameBytes) {
  UndoRecord record;
  record.state = UndoState::Finished;
  record.overwrites = {"Metadata/Event/{a}.xml", "Assets/caf\xE9.wav", "Assets/100%.wav"};
  record.creates = {"Assets/n\xC3\xA3o.wav", "Assets/%41.wav"};
  record.folders = {"Assets/deep/er", "Assets/deep"};
  const std::string text = undo_record_text(record);
  // Plain UTF-8 names stay readable; the others are escaped.
  EXPECT_THAT(text, HasSubstr("Assets/n\xC3\xA3o.wav"));
  EXPECT_THAT(text, HasSubstr("Assets/caf%E9.wav"));
  EXPECT_THAT(text, HasSubstr("Assets/%2541.wav"));
  const auto back = parse_undo_record(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->state, UndoState::Finished);
  EXPECT_EQ(back->overwrites, record.overwrites);
  EXPECT_EQ(back->creates, record.creates);
  EXPECT_EQ(back->folders, record.folders);
}

TEST(UndoRecord, MalformedRecordsAreRefused) {
  for (const char* text : {
           "",
           "{\"state\":\"wri",
           "[]",
           R"({"overwrites":[],"creates":[],"folders":[]})",
           R"({"state":"paused","overwrites":[],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":[1],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":["a%4"],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":["a%zz"],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":[],"folders":[]})",
       }) {
    EXPECT_FALSE(parse_undo_record(text).has_value()) << text;
  }
}

class UndoRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    project_ = dir_ / "project";
    backups_ = project_ / BACKUP_FOLDER_NAME / "2025-03-07T14-05-09-123Z";
    write_file(project_ / "Metadata/Event/{e}.xml", "migrated event");
    write_file(backups_ / "Metadata/Event/{e}.xml", "original event");
    write_file(project_ / "Metadata/Event/{untouched}.xml", "never replaced");
    write_file(project_ / "Assets/new/deep/a.wav", "created");
    write_file(project_ / "Assets/kept/b.wav", "created");
    write_file(project_ / "Assets/kept/mine.wav", "the user's own");
    // A write cut off between its temporary file and the rename.
    write_file(project_ / "Metadata/Event/.{e}.xml.kwelb-tmp-77-3", "half");
  }

  UndoRecord record() const {
    UndoRecord r;
    r.overwrites = {"Metadata/Event/{e}.xml", "Metadata/Event/{untouched}.xml"};
    r.creates = {"Assets/new/deep/a.wav", "Assets/kept/b.wav", "Assets/never-written.wav",
                 "kwelb-fmod-migration-manifest-x.json"};
    r.folders = {"Assets/new/deep", "Assets/new", "Assets/kept"};
    return r;
  }

  TempDir dir_;
  fs::path project_;
  fs::path backups_;
};

TEST_F(UndoRestore, PutsBackReplacedFilesAndRemovesCreatedOnes) {
  ASSERT_TRUE(write_undo_record(backups_, record()).has_value());
  EXPECT_EQ(find_unfinished_undo_records(project_), std::vector<fs::path>{backups_});

  std::vector<std::uint64_t> steps;
  const auto restored =
      restore_from_undo_record(project_, backups_, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 6u);
        steps.push_back(done);
      });
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(*restored, 3u);  // one file put back, two removed
  EXPECT_EQ(steps, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));

  auto after = tree_snapshot(project_);
  std::erase_if(after, [](const auto& e) { return e.first.starts_with(BACKUP_FOLDER_NAME); });
  const std::map<std::string, std::string> expected = {
      {"Assets/", ""},
      {"Assets/kept/", ""},
      {"Assets/kept/mine.wav", "the user's own"},
      {"Metadata/", ""},
      {"Metadata/Event/", ""},
      {"Metadata/Event/{e}.xml", "original event"},
      {"Metadata/Event/{untouched}.xml", "never replaced"},
  };
  EXPECT_EQ(after, expected);
  // Done once, the record no longer asks for a restore; a second restore changes nothing.
  EXPECT_TRUE(find_unfinished_undo_records(project_).empty());
  const auto again = restore_from_undo_record(project_, backups_);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(*again, 0u);
}

// A crash between a backup made as a second name of its file and the file's replacement leaves
// the two names on one file: the file was never replaced, and the second name goes, so that a
// later edit of the file in place cannot change what is left in the backups.
TEST_F(UndoRestore, ABackupThatIsStillTheFileItselfIsRemovedAndTheFileKept) {
  const fs::path untouched = project_ / "Metadata/Event/{untouched}.xml";
  fs::create_hard_link(untouched, backups_ / "Metadata/Event/{untouched}.xml");
  // And a second name that a cut-off backup left under its temporary name.
  fs::create_hard_link(untouched, backups_ / "Metadata/Event/.{untouched}.xml.kwelb-tmp-77-4");
  ASSERT_TRUE(write_undo_record(backups_, record()).has_value());

  const auto restored = restore_from_undo_record(project_, backups_);
  ASSERT_TRUE(restored.has_value()) << restored.error();
  EXPECT_EQ(*restored, 3u);  // {e}.xml put back, two created files removed; {untouched} kept
  EXPECT_EQ(read_file(untouched), "never replaced");
  EXPECT_FALSE(fs::exists(backups_ / "Metadata/Event/{untouched}.xml"));
  EXPECT_FALSE(fs::exists(backups_ / "Metadata/Event/.{untouched}.xml.kwelb-tmp-77-4"));
  EXPECT_EQ(fs::hard_link_count(untouched), 1u);
  EXPECT_EQ(read_file(project_ / "Metadata/Event/{e}.xml"), "original event");
}

TEST_F(UndoRestore, ARecordNamingAPlaceOutsideTheProjectIsRefused) {
  write_file(dir_ / "outside.txt", "not the project's");
  UndoRecord r = record();
  r.creates.push_back("../outside.txt");
  ASSERT_TRUE(write_undo_record(backups_, r).has_value());
  const auto restored = restore_from_undo_record(project_, backups_);
  ASSERT_FALSE(restored.has_value());
  EXPECT_THAT(restored.error(), HasSubstr("Caminho fora do projeto bloqueado: ../outside.txt"));
  EXPECT_EQ(read_file(dir_ / "outside.txt"), "not the project's");
  // Still unfinished: the next apply tries again rather than going on over a half-restored project.
  EXPECT_EQ(find_unfinished_undo_records(project_).size(), 1u);
}

TEST_F(UndoRestore, OnlyRecordsStillWritingAreFoundNewestFirst) {
  const fs::path older = project_ / BACKUP_FOLDER_NAME / "2025-03-07T14-05-09-100Z";
  const fs::path done = project_ / BACKUP_FOLDER_NAME / "2025-03-07T14-05-09-200Z";
  UndoRecord finished;
  finished.state = UndoState::Finished;
  ASSERT_TRUE(write_undo_record(older, UndoRecord{}).has_value());
  ASSERT_TRUE(write_undo_record(done, finished).has_value());
  ASSERT_TRUE(write_undo_record(backups_, UndoRecord{}).has_value());
  fs::create_directories(project_ / BACKUP_FOLDER_NAME / "2025-03-07T14-05-09-300Z");  // no record
  EXPECT_EQ(find_unfinished_undo_records(project_), (std::vector<fs::path>{backups_, older}));
}

}  // namespace
}  // namespace tolvaric::fmod
