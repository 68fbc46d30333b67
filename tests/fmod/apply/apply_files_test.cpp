/*
 * Checks the file operations an apply is built on, each against real files in a temporary folder.
 * Replacing has to leave either the complete new file or an error, with no temporary file beside
 * it. A backup goes through stage_backup, sync_file and commit_staged in that order, or ends with
 * discard_staged. Staging shares the original's data where it can and copies otherwise, so the
 * tests compare file identity as well as bytes. Errors begin with the path the caller knows,
 * followed by a colon.
 */
#include "fmod/apply/apply_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using tolvaric::testing::read_file;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

// Sorted because directory iteration has no fixed order. Only one level is listed, but every entry
// in it is, so a leftover temporary file would show up.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ApplyFiles, ReplaceWithBytesCreatesOrReplacesAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The second round starts with the file left by the first, so its first call puts 5 bytes over
  // 14 and would expose a tail of old content.
  for (const bool durable : {false, true}) {
    ASSERT_TRUE(replace_file_with_bytes(dir / "a.xml", "first", durable).has_value());
    EXPECT_EQ(read_file(dir / "a.xml"), "first");
    ASSERT_TRUE(replace_file_with_bytes(dir / "a.xml", "second, longer", durable).has_value());
    EXPECT_EQ(read_file(dir / "a.xml"), "second, longer");
    EXPECT_THAT(names_in(dir.path()), ElementsAre("a.xml"));
  }
}

TEST(ApplyFiles, ReplaceWithCopyKeepsTheSourceTime) {
  TempDir dir;
  write_file(dir / "src.wav", "RIFF data");
  // A time far in the past, so a copy stamped with the current time could not pass the comparison
  // below.
  tolvaric::testing::set_mtime_ms(dir / "src.wav", 1'600'000'000'000);
  write_file(dir / "out/dst.wav", "old");
  ASSERT_TRUE(replace_file_with_copy(dir / "src.wav", dir / "out/dst.wav", true).has_value());
  EXPECT_EQ(read_file(dir / "out/dst.wav"), "RIFF data");
  EXPECT_EQ(fs::last_write_time(dir / "out/dst.wav"), fs::last_write_time(dir / "src.wav"));
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("dst.wav"));
}

TEST(ApplyFiles, FailedReplaceNamesTheDestinationAndLeavesNothingBehind) {
  TempDir dir;
  write_file(dir / "src.wav", "data");
  // A folder with a file in it cannot be replaced by renaming a file onto it, so the failure comes
  // at the destination itself.
  write_file(dir / "out/taken/inner.txt", "a folder stands where the file should go");
  const auto by_copy = replace_file_with_copy(dir / "src.wav", dir / "out/taken", false);
  ASSERT_FALSE(by_copy.has_value());
  // The error names the destination, not the source or a temporary name.
  EXPECT_THAT(by_copy.error(), StartsWith((dir / "out/taken").string() + ": "));
  const auto by_bytes = replace_file_with_bytes(dir / "out/taken", "x", true);
  ASSERT_FALSE(by_bytes.has_value());
  EXPECT_THAT(by_bytes.error(), StartsWith((dir / "out/taken").string() + ": "));
  // Neither failed attempt left a file beside the folder that blocked it.
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("taken"));

  // Replacing does not create missing parent folders; the caller has to do that first.
  const auto no_folder = replace_file_with_bytes(dir / "absent/x.xml", "x", false);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_THAT(no_folder.error(), StartsWith((dir / "absent/x.xml").string() + ": "));
}

TEST(ApplyFiles, SameContentComparesEveryByte) {
  TempDir dir;
  const std::string big(200'000, 'x');
  std::string other = big;
  // Same size as the original and different only at byte 150,000, so neither the size nor the
  // start of the file can settle the answer.
  other[150'000] = 'y';
  write_file(dir / "a", big);
  write_file(dir / "b", big);
  write_file(dir / "c", other);
  write_file(dir / "d", big + "!");
  write_file(dir / "e", "");
  write_file(dir / "f", "");
  // The result is an expected value, so an error would match neither true nor false here.
  EXPECT_EQ(files_have_same_content(dir / "a", dir / "b"), true);
  EXPECT_EQ(files_have_same_content(dir / "a", dir / "c"), false);
  EXPECT_EQ(files_have_same_content(dir / "a", dir / "d"), false);
  EXPECT_EQ(files_have_same_content(dir / "e", dir / "f"), true);
  const auto missing = files_have_same_content(dir / "a", dir / "zz");
  ASSERT_FALSE(missing.has_value());
  // The error names the file that could not be read, here the second argument.
  EXPECT_THAT(missing.error(), StartsWith((dir / "zz").string() + ": "));
}

TEST(ApplyFiles, RegularFileSizeIgnoresLinksAndFolders) {
  TempDir dir;
  write_file(dir / "f.bin", "12345");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "f.bin", dir / "link");
  EXPECT_EQ(regular_file_size(dir / "f.bin"), 5u);
  EXPECT_EQ(regular_file_size(dir / "folder"), std::nullopt);
  // The link is not followed: its target has 5 bytes, yet the link has no size. Having no size
  // therefore does not mean that nothing is there, which is what entry_exists answers.
  EXPECT_EQ(regular_file_size(dir / "link"), std::nullopt);
  EXPECT_EQ(regular_file_size(dir / "absent"), std::nullopt);
  EXPECT_TRUE(entry_exists(dir / "link"));
  EXPECT_FALSE(entry_exists(dir / "absent"));
}

TEST(ApplyFiles, ReadTextFileNamesThePathOnFailure) {
  TempDir dir;
  write_file(dir / "t.xml", "ok \xff");
  // The byte FF is not valid UTF-8 and comes back as the replacement character, so 4 bytes on disk
  // become 6 in memory. Text read this way cannot be written back as an exact copy of such a file.
  EXPECT_EQ(*read_text_file(dir / "t.xml"), "ok \xEF\xBF\xBD");
  const auto missing = read_text_file(dir / "none.xml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), StartsWith((dir / "none.xml").string() + ": "));
}

// A backup is staged as a second name of the original where the file system allows it: nothing
// is copied, and once the original's name is given a new file by a rename, the backup alone
// holds the old bytes.
TEST(ApplyFiles, StagedBackupIsASecondNameUntilTheOriginalIsReplaced) {
  TempDir dir;
  write_file(dir / "project/a.xml", "original");
  // Brings the backups folder into being before staging and shows later that other files in it are
  // left alone.
  write_file(dir / "backups/keep.txt", "");
  auto staged = stage_backup(dir / "project/a.xml", dir / "backups/a.xml");
  ASSERT_TRUE(staged.has_value()) << staged.error();
  // The staged file lies in the backup's own folder, so giving it its final name stays within one
  // file system.
  EXPECT_EQ(staged->parent_path(), dir / "backups");
  // Flushed before it gets its final name. The first path is the file to flush, the second the
  // name to use in an error.
  ASSERT_TRUE(sync_file(*staged, dir / "backups/a.xml").has_value());
  ASSERT_TRUE(commit_staged(*staged, dir / "backups/a.xml").has_value());
  EXPECT_TRUE(same_file(dir / "project/a.xml", dir / "backups/a.xml"));

  // This has to put a new file under the name. Writing into the existing one would change the
  // backup as well, since both names still share the same data.
  ASSERT_TRUE(replace_file_with_bytes(dir / "project/a.xml", "migrated", true).has_value());
  EXPECT_FALSE(same_file(dir / "project/a.xml", dir / "backups/a.xml"));
  EXPECT_EQ(read_file(dir / "backups/a.xml"), "original");
  // The user's later edit in place reaches only the project's file.
  write_file(dir / "project/a.xml", "edited in place");
  EXPECT_EQ(read_file(dir / "backups/a.xml"), "original");
  EXPECT_THAT(names_in(dir / "backups"), ElementsAre("a.xml", "keep.txt"));
}

// An original that already has a second name elsewhere can be edited in place through it, which
// would reach a backup that were one more name of it.
TEST(ApplyFiles, StagedBackupOfAFileWithAnotherNameIsACopy) {
  TempDir dir;
  write_file(dir / "project/a.wav", "original");
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(dir / "backups");
  // Gives the original its second name before staging, which is what rules out sharing here.
  ASSERT_EQ(::link((dir / "project/a.wav").c_str(), (dir / "elsewhere/a.wav").c_str()), 0);
  auto staged = stage_backup(dir / "project/a.wav", dir / "backups/a.wav");
  ASSERT_TRUE(staged.has_value()) << staged.error();
  EXPECT_FALSE(same_file(*staged, dir / "project/a.wav"));
  // Writes into the data shared by both names of the original; a backup made as a third name would
  // now read the edited text.
  write_file(dir / "elsewhere/a.wav", "edited through the other name");
  EXPECT_EQ(read_file(*staged), "original");
}

TEST(ApplyFiles, StagedBackupOnAnotherFileSystemIsACopy) {
  TempDir dir;
  const fs::path other = "/dev/shm";
  struct stat here {};
  struct stat there {};
  // A hard link cannot cross file systems, so the case needs two different device numbers and
  // write access to the second place. Where that is lacking the test is skipped, not failed.
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat(other.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev || ::access(other.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no second writable file system at " << other;
  }
  write_file(dir / "a.wav", "original");
  auto staged =
      stage_backup(dir / "a.wav", other / ("tolvaric-backup-" + dir.path().filename().string()));
  ASSERT_TRUE(staged.has_value()) << staged.error();
  EXPECT_EQ(read_file(*staged), "original");
  EXPECT_FALSE(same_file(*staged, dir / "a.wav"));
  // The staged file lies outside the temporary folder, so it has to be removed explicitly. It was
  // never committed, and discarding is the other way to end a stage.
  discard_staged(*staged);
  EXPECT_FALSE(entry_exists(*staged));
}

TEST(ApplyFiles, FailedStagesAndFlushesNameTheirPlace) {
  TempDir dir;
  const auto missing = stage_backup(dir / "absent.wav", dir / "b/absent.wav");
  ASSERT_FALSE(missing.has_value());
  // The source is what is missing, but the error names the place of the backup.
  EXPECT_THAT(missing.error(), StartsWith((dir / "b/absent.wav").string() + ": "));
  const auto not_there = sync_file(dir / "absent.wav", dir / "named.wav");
  ASSERT_FALSE(not_there.has_value());
  EXPECT_THAT(not_there.error(), StartsWith((dir / "named.wav").string() + ": "));
  // A missing file is not the same as anything, even under an identical path.
  EXPECT_FALSE(same_file(dir / "absent.wav", dir / "absent.wav"));
}

TEST(ApplyFiles, WorkWaitingOnTheDiskRunsEveryJobOnce) {
  // No workers at all must still get the jobs done, and 64 workers do not divide 200 jobs evenly.
  for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{64}}) {
    // Atomic counters, since jobs may run on several threads at once. A job run twice would show
    // as 2, a skipped one as 0.
    std::vector<std::atomic<int>> runs(200);
    run_waiting_on_disk(runs.size(), workers, [&](std::size_t i) { runs[i].fetch_add(1); });
    // The counters are read right after the call, so it may return only once every job has
    // finished.
    for (std::size_t i = 0; i < runs.size(); ++i)
      EXPECT_EQ(runs[i].load(), 1) << "job " << i << " with " << workers << " workers";
  }
  run_waiting_on_disk(0, 8, [](std::size_t) { ADD_FAILURE() << "no job to run"; });
}

}  // namespace
}  // namespace tolvaric::fmod
