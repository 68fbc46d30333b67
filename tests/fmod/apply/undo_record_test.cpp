#include "fmod/apply/undo_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apply_fixture.h"
#include "fmod/apply/output_folders.h"
#include "fmod/apply/written_content.h"

#include <functional>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::HasSubstr;

TEST(UndoRecord, NamesComeBackAsTheSameBytes) {
  UndoRecord record;
  record.state = UndoState::Finished;
  record.projectPath = "/home/m\xE9/proj";
  record.overwrites = {
      {"Metadata/Event/{a}.xml", {content_of_bytes("one"), content_of_bytes("two")}},
      {"Assets/caf\xE9.wav", {}},
      {"Assets/100%.wav", {content_of_bytes("")}}};
  record.creates = {{"Assets/n\xC3\xA3o.wav", {content_of_bytes("new")}}, {"Assets/%41.wav", {}}};
  record.folders = {"Assets/deep/er", "Assets/deep"};
  const std::string text = undo_record_text(record);
  // Plain UTF-8 names stay readable; the others are escaped.
  EXPECT_THAT(text, HasSubstr("Assets/n\xC3\xA3o.wav"));
  EXPECT_THAT(text, HasSubstr("Assets/caf%E9.wav"));
  EXPECT_THAT(text, HasSubstr("Assets/%2541.wav"));
  EXPECT_THAT(text, HasSubstr("/home/m%E9/proj"));
  const auto back = parse_undo_record(text);
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back->state, UndoState::Finished);
  EXPECT_FALSE(back->legacy);
  EXPECT_EQ(back->projectPath, record.projectPath);
  EXPECT_EQ(back->overwrites, record.overwrites);
  EXPECT_EQ(back->creates, record.creates);
  EXPECT_EQ(back->folders, record.folders);
}

TEST(UndoRecord, ContentTellsBytesApart) {
  EXPECT_EQ(content_of_bytes("abc"), content_of_bytes("abc"));
  EXPECT_NE(content_of_bytes("abc"), content_of_bytes("abd"));
  EXPECT_EQ(content_of_bytes("abc").size, 3u);
  EXPECT_TRUE(is_content_hash(content_of_bytes("abc").hash));
  TempDir dir;
  // Larger than one read, so that the file is hashed in parts.
  const std::string big(200000, 'x');
  write_file(dir.path() / "big", big);
  const auto of_file = content_of_file(dir.path() / "big");
  ASSERT_TRUE(of_file.has_value()) << of_file.error();
  EXPECT_EQ(*of_file, content_of_bytes(big));
  fs::create_directories(dir.path() / "folder");
  EXPECT_EQ(content_of_file(dir.path() / "folder"), std::nullopt);
  EXPECT_EQ(content_of_file(dir.path() / "missing"), std::nullopt);
  fs::create_symlink(dir.path() / "big", dir.path() / "link");
  EXPECT_EQ(content_of_file(dir.path() / "link"), std::nullopt);
}

// A record of the earlier form (plain names) is still read, so that a finished one is passed over
// and a "writing" one is noticed.
TEST(UndoRecord, RecordsOfTheEarlierFormAreReadWithoutContents) {
  const auto old = parse_undo_record(
      R"({"schemaVersion":1,"state":"writing","overwrites":["Metadata/a.xml"],"creates":["b"],)"
      R"("folders":["c"]})");
  ASSERT_TRUE(old.has_value()) << old.error();
  EXPECT_TRUE(old->legacy);
  EXPECT_EQ(old->overwrites, (std::vector<UndoEntry>{{"Metadata/a.xml", {}}}));
  EXPECT_EQ(old->creates, (std::vector<UndoEntry>{{"b", {}}}));
  EXPECT_EQ(old->folders, std::vector<std::string>{"c"});
}

TEST(UndoRecord, MalformedRecordsAreRefused) {
  for (const char* text : {
           "",
           R"({"state":"wri)",
           "[]",
           R"({"overwrites":[],"creates":[],"folders":[]})",
           R"({"state":"paused","overwrites":[],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":[1],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":["a%4"],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":["a%zz"],"creates":[],"folders":[]})",
           R"({"state":"writing","overwrites":[],"folders":[]})",
           // The current form: each entry with its path and written contents, and the project.
           R"({"schemaVersion":2,"state":"writing","overwrites":[],"creates":[],"folders":[]})",
           R"({"schemaVersion":2,"state":"writing","projectPath":"/p","overwrites":["a"],)"
           R"("creates":[],"folders":[]})",
           R"({"schemaVersion":2,"state":"writing","projectPath":"/p","overwrites":[{"path":"a"}],)"
           R"("creates":[],"folders":[]})",
           R"({"schemaVersion":2,"state":"writing","projectPath":"/p","overwrites":[],"creates":)"
           R"([{"path":"a","written":[{"size":-1,"hash":"00000000000000000000000000000000"}]}],)"
           R"("folders":[]})",
           R"({"schemaVersion":2,"state":"writing","projectPath":"/p","overwrites":[],"creates":)"
           R"([{"path":"a","written":[{"size":1,"hash":"0000"}]}],"folders":[]})",
           R"({"schemaVersion":2,"state":"writing","projectPath":"/p","overwrites":[],"creates":)"
           R"([{"path":"a","written":[{"size":1,"hash":"0000000000000000000000000000000G"}]}],)"
           R"("folders":[]})",
           R"({"schemaVersion":3,"state":"writing","projectPath":"/p","overwrites":[],)"
           R"("creates":[],"folders":[]})",
           R"({"schemaVersion":"2","state":"writing","overwrites":[],"creates":[],"folders":[]})",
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
    // Backed up (as a copy) before any file was replaced.
    write_file(backups_ / "Metadata/Event/{untouched}.xml", "never replaced");
    write_file(project_ / "Assets/new/deep/a.wav", "created a");
    write_file(project_ / "Assets/kept/b.wav", "created b");
    write_file(project_ / "Assets/kept/mine.wav", "the user's own");
    write_file(project_ / "p.fspro", "the project file");
    // A write cut off between its temporary file and the rename.
    write_file(project_ / "Metadata/Event/.{e}.xml.kwelb-tmp-77-3", "half");
  }

  // What the cut-off apply wrote: {untouched} was to be replaced with "new untouched" but the kill
  // came first; the manifest never got written.
  UndoRecord record() const {
    UndoRecord r;
    r.projectPath = project_.native();
    r.overwrites = {{"Metadata/Event/{e}.xml", {content_of_bytes("migrated event")}},
                    {"Metadata/Event/{untouched}.xml", {content_of_bytes("new untouched")}}};
    r.creates = {{"Assets/new/deep/a.wav", {content_of_bytes("created a")}},
                 {"Assets/kept/b.wav", {content_of_bytes("created b")}},
                 {"Assets/never-written.wav", {content_of_bytes("never")}},
                 {"kwelb-fmod-migration-manifest-x.json", {}}};
    r.folders = {"Assets/new/deep", "Assets/new", "Assets/kept"};
    return r;
  }

  // The project without its backups folder.
  std::map<std::string, std::string> project_files() const {
    auto files = tree_snapshot(project_);
    std::erase_if(files, [](const auto& e) { return e.first.starts_with(BACKUP_FOLDER_NAME); });
    return files;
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
  ASSERT_TRUE(restored.has_value()) << restored.error().message;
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
      {"p.fspro", "the project file"},
  };
  EXPECT_EQ(after, expected);
  // Done once, the record no longer asks for a restore; a second restore changes nothing.
  EXPECT_TRUE(find_unfinished_undo_records(project_).empty());
  const auto again = restore_from_undo_record(project_, backups_);
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(*again, 0u);
}

// A crash between a backup made as a second name of its file and the file's replacement leaves
// the two names on one file: the file was never replaced, and the second name goes, so that a
// later edit of the file in place cannot change what is left in the backups.
TEST_F(UndoRestore, ABackupThatIsStillTheFileItselfIsRemovedAndTheFileKept) {
  const fs::path untouched = project_ / "Metadata/Event/{untouched}.xml";
  fs::remove(backups_ / "Metadata/Event/{untouched}.xml");
  fs::create_hard_link(untouched, backups_ / "Metadata/Event/{untouched}.xml");
  // And a second name that a cut-off backup left under its temporary name.
  fs::create_hard_link(untouched, backups_ / "Metadata/Event/.{untouched}.xml.kwelb-tmp-77-4");
  ASSERT_TRUE(write_undo_record(backups_, record()).has_value());

  const auto restored = restore_from_undo_record(project_, backups_);
  ASSERT_TRUE(restored.has_value()) << restored.error().message;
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
  r.creates.push_back({"../outside.txt", {content_of_bytes("not the project's")}});
  ASSERT_TRUE(write_undo_record(backups_, r).has_value());
  const auto before = project_files();
  const auto restored = restore_from_undo_record(project_, backups_);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error().kind, RestoreFailure::Kind::Refused);
  EXPECT_THAT(restored.error().message,
              HasSubstr(std::string(RESTORE_RECORD_MISMATCH_ERROR) + "../outside.txt"));
  EXPECT_EQ(read_file(dir_ / "outside.txt"), "not the project's");
  EXPECT_EQ(project_files(), before);
  // Still unfinished: the next apply tries again rather than going on over a half-restored project.
  EXPECT_EQ(find_unfinished_undo_records(project_).size(), 1u);
}

// The user went on working after the cut-off apply: a file it rewrote and a file it created were
// edited since. Nothing at all is put back or removed (the other files around the edits stay as
// the user last saw them), and the message names the edited files and the record.
TEST_F(UndoRestore, FilesChangedSinceTheApplyStopTheRestoreWithNothingChanged) {
  ASSERT_TRUE(write_undo_record(backups_, record()).has_value());
  write_file(project_ / "Metadata/Event/{e}.xml", "migrated event, then edited by the user");
  write_file(project_ / "Assets/kept/b.wav", "created b, then edited");
  const auto before = tree_snapshot(project_);
  const auto restored = restore_from_undo_record(project_, backups_);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error().kind, RestoreFailure::Kind::Refused);
  const fs::path record_file = backups_ / std::string(UNDO_RECORD_FILE_NAME);
  EXPECT_EQ(restored.error().message, std::string(RESTORE_CHANGED_FILES_ERROR) +
                                          "Metadata/Event/{e}.xml; Assets/kept/b.wav" +
                                          std::string(RESTORE_CHANGED_FILES_ADVICE) +
                                          record_file.string() + std::string(RESTORE_ADVICE_END));
  EXPECT_EQ(tree_snapshot(project_), before);
  EXPECT_EQ(find_unfinished_undo_records(project_).size(), 1u);
}

// Records that came with the project from elsewhere, or were made to harm it: each names every
// file of the project with its true contents. None may remove or overwrite anything.
TEST_F(UndoRestore, RecordsThatDoNotFitTheProjectRemoveNothing) {
  const auto everything = [&] {
    UndoRecord r;
    r.projectPath = project_.native();
    for (const auto& [path, bytes] : tree_snapshot(project_)) {
      if (path.ends_with("/") || path.starts_with(BACKUP_FOLDER_NAME)) continue;
      r.creates.push_back({path, {content_of_bytes(bytes)}});
    }
    return r;
  };
  struct Case {
    const char* name;
    std::function<void(UndoRecord&)> change;
    std::string named;  // what the message names as not fitting
  };
  const fs::path elsewhere = dir_ / "somebody else's project";
  const std::vector<Case> cases = {
      {"written for another folder", [&](UndoRecord& r) { r.projectPath = elsewhere.native(); },
       elsewhere.string()},
      {"naming the project file (everything else fits)",
       [](UndoRecord& r) {
         std::erase_if(r.creates, [](const UndoEntry& e) { return e.path != "p.fspro"; });
       },
       "p.fspro"},
      {"naming a file inside the backups",
       [&](UndoRecord& r) {
         r.creates = {
             {std::string(BACKUP_FOLDER_NAME) + "/2025-03-07T14-05-09-123Z/Metadata/Event/{e}.xml",
              {content_of_bytes("original event")}}};
       },
       std::string(BACKUP_FOLDER_NAME) + "/2025-03-07T14-05-09-123Z/Metadata/Event/{e}.xml"},
      {"naming one file twice",
       [](UndoRecord& r) {
         r.creates = {{"Assets/kept/mine.wav", {content_of_bytes("the user's own")}}};
         r.overwrites = {{"Assets/kept//mine.wav", {content_of_bytes("the user's own")}}};
       },
       "Assets/kept/mine.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UndoRecord r = everything();
    c.change(r);
    ASSERT_TRUE(write_undo_record(backups_, r).has_value());
    const auto before = tree_snapshot(project_);
    const auto restored = restore_from_undo_record(project_, backups_);
    ASSERT_FALSE(restored.has_value());
    EXPECT_EQ(restored.error().kind, RestoreFailure::Kind::Refused);
    EXPECT_THAT(restored.error().message,
                ::testing::StartsWith(std::string(RESTORE_RECORD_MISMATCH_ERROR)));
    EXPECT_THAT(restored.error().message, HasSubstr(c.named));
    EXPECT_EQ(tree_snapshot(project_), before);
  }
}

// A record of the earlier form knows no contents, so no file can be told apart from a later edit:
// nothing is restored, and the message names the record.
TEST_F(UndoRestore, ARecordOfTheEarlierFormRestoresNothing) {
  const fs::path record_file = backups_ / std::string(UNDO_RECORD_FILE_NAME);
  write_file(record_file,
             R"({"schemaVersion":1,"state":"writing","overwrites":["Metadata/Event/{e}.xml"],)"
             R"("creates":["Assets/kept/b.wav"],"folders":["Assets/kept"]})");
  const auto before = tree_snapshot(project_);
  EXPECT_EQ(find_unfinished_undo_records(project_), std::vector<fs::path>{backups_});
  const auto restored = restore_from_undo_record(project_, backups_);
  ASSERT_FALSE(restored.has_value());
  EXPECT_EQ(restored.error().kind, RestoreFailure::Kind::Refused);
  EXPECT_EQ(restored.error().message, std::string(RESTORE_OLD_RECORD_ERROR) + record_file.string() +
                                          std::string(RESTORE_ADVICE_END));
  EXPECT_EQ(tree_snapshot(project_), before);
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
