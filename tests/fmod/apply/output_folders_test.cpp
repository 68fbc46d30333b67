/*
 * Checks how the folders of an apply are named, moved into place and removed. The naming checks
 * cover telling an output folder by its name, counting past taken names and placing the backups.
 * The retry and move rules run through output_folders_detail, whose functions take the removal,
 * the pause and the no-replace move as callables, so a busy folder or an unsupported flag can be
 * staged without a real one. The public functions then run on a real temporary folder.
 */
#include "fmod/apply/output_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using tolvaric::testing::read_file;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

// The test is a case-sensitive match of the prefix up to and including its last hyphen; what
// follows is not checked. The bare prefix therefore passes, and so does the backups folder's name,
// so a true answer alone does not mean a copy.
TEST(OutputFolders, MigrationOutputFolderNames) {
  struct Case {
    const char* name;
    bool expected;
  };
  for (const Case& c :
       {Case{"kwelb-fmod-migration-2025-03-07T14-05-09-123Z", true},
        Case{"kwelb-fmod-migration-x", true}, Case{"kwelb-fmod-migration-", true},
        Case{"kwelb-fmod-migration", false}, Case{"Kwelb-fmod-migration-x", false},
        Case{"my-project", false}, Case{"kwelb-fmod-migration-backups", true}, Case{"", false}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_migration_output_folder(c.name), c.expected);
  }
}

// The function only proposes a name and reserves nothing, so each step has to occupy the last
// answer before the next one can appear.
TEST(OutputFolders, FirstFreeCopyFolderCountsFromTwoOnTheBaseName) {
  TempDir dir;
  const std::string base = "kwelb-fmod-migration-STAMP";
  EXPECT_EQ(first_free_copy_folder(dir.path(), "STAMP"), dir / base);
  write_file(dir / base, "a file takes the name as well as a folder");
  EXPECT_EQ(first_free_copy_folder(dir.path(), "STAMP"), dir / (base + "-2"));
  fs::create_directory(dir / (base + "-2"));
  EXPECT_EQ(first_free_copy_folder(dir.path(), "STAMP"), dir / (base + "-3"));
  // fs::exists follows a link and would call this name free, so the lookup has to examine the link
  // itself.
  fs::create_symlink(dir / "nowhere", dir / (base + "-3"));  // a dangling link is taken too
  EXPECT_EQ(first_free_copy_folder(dir.path(), "STAMP"), dir / (base + "-4"));
}

TEST(OutputFolders, BackupRootIsStampedInsideTheProject) {
  EXPECT_EQ(backup_root_for("/p/new", "S"), fs::path("/p/new/kwelb-fmod-migration-backups/S"));
}

TEST(OutputFolders, RemovalRetriesThreeTimesWithGrowingPauses) {
  std::vector<std::chrono::milliseconds> pauses;
  int attempts = 0;
  output_folders_detail::remove_folder_with_retries(
      "/x",
      [&](const fs::path&) {
        ++attempts;
        return std::make_error_code(std::errc::device_or_resource_busy);
      },
      [&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
  // One first try and three retries, with a pause between attempts and none after the last: 100 +
  // 200 + 300 = 600 ms before it gives up.
  EXPECT_EQ(attempts, 4);
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(100),
                                                            std::chrono::milliseconds(200),
                                                            std::chrono::milliseconds(300)}));

  // A folder that is already gone counts as removed, so it ends the loop at once just as success
  // does. std::errc{} has the value zero and stands for success here.
  for (const std::errc outcome : {std::errc::no_such_file_or_directory, std::errc{}}) {
    attempts = 0;
    pauses.clear();
    output_folders_detail::remove_folder_with_retries(
        "/x",
        [&](const fs::path&) {
          ++attempts;
          return outcome == std::errc{} ? std::error_code{} : std::make_error_code(outcome);
        },
        [&](std::chrono::milliseconds pause) { pauses.push_back(pause); });
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(pauses.empty());
  }
}

TEST(OutputFolders, RemovalDeletesTheWholeTreeAndIgnoresAMissingFolder) {
  TempDir dir;
  write_file(dir / "copy/Metadata/Event/{a}.xml", "x");
  write_file(dir / "copy/Assets/a.wav", "x");
  remove_folder_with_retries(dir / "copy");
  EXPECT_FALSE(fs::exists(dir / "copy"));
  // Removing a folder that no longer exists must return without throwing.
  remove_folder_with_retries(dir / "copy");
  EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(OutputFolders, MovingToAFreeNameNeverReplacesWhereTheFileSystemLacksTheFlag) {
  // ntfs-3g, exfat-fuse and fusefat answer the no-replace flag with EINVAL; old kernels with
  // ENOSYS, some file systems with EOPNOTSUPP. The move must still happen onto a free name and
  // still never replace what holds the name, an empty folder included.
  struct Case {
    const char* name;
    // What the faked no-replace move returns. The fake moves nothing, so a folder that did move
    // was moved by the fallback.
    int flag_answer;
    std::function<void(const fs::path&)> take;  // puts something under the name first, or not
    int expected;
  };
  const auto nothing = [](const fs::path&) {};
  // A plain POSIX rename of a folder silently replaces an empty one, so a fallback that only
  // renamed would fail this case.
  const auto empty_folder = [](const fs::path& to) { fs::create_directory(to); };
  const auto file = [](const fs::path& to) { write_file(to, "the user's"); };
  const auto dangling_link = [](const fs::path& to) { fs::create_symlink("nowhere", to); };
  // The first three answers mean the flag is unsupported and lead to the fallback. EACCES is a
  // real refusal and comes back unchanged, with no fallback even though the name is free.
  const std::vector<Case> cases = {
      {"EINVAL, free name", EINVAL, nothing, 0},
      {"ENOSYS, free name", ENOSYS, nothing, 0},
      {"EOPNOTSUPP, free name", EOPNOTSUPP, nothing, 0},
      {"EINVAL, an empty folder", EINVAL, empty_folder, EEXIST},
      {"EINVAL, a file", EINVAL, file, EEXIST},
      {"EINVAL, a dangling link", EINVAL, dangling_link, EEXIST},
      {"another refusal is the answer", EACCES, nothing, EACCES},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "partial/Metadata/a.xml", "copy");
    const fs::path to = dir / "kwelb-fmod-migration-STAMP";
    c.take(to);
    // symlink_status does not follow links, so a dangling link counts as taken. In the EACCES case
    // this is false, and the name must still be free afterwards.
    const bool taken = fs::symlink_status(to).type() != fs::file_type::not_found;
    std::vector<std::pair<fs::path, fs::path>> asked;
    const int answer = output_folders_detail::move_folder_to_free_name(
        dir / "partial", to, [&](const fs::path& from, const fs::path& destination) {
          asked.emplace_back(from, destination);
          return c.flag_answer;
        });
    EXPECT_EQ(answer, c.expected);
    // The flagged move is tried first, exactly once, with the caller's own paths.
    EXPECT_EQ(asked, (std::vector<std::pair<fs::path, fs::path>>{{dir / "partial", to}}));
    if (c.expected == 0) {
      EXPECT_FALSE(fs::exists(dir / "partial"));
      EXPECT_EQ(read_file(to / "Metadata/a.xml"), "copy");
    } else {
      // After a failure the source must be whole, and nothing of it may have been merged into
      // whatever holds the name.
      EXPECT_EQ(read_file(dir / "partial/Metadata/a.xml"), "copy");
      EXPECT_EQ(fs::symlink_status(to).type() != fs::file_type::not_found, taken);
      EXPECT_FALSE(fs::exists(to / "Metadata"));
    }
  }
}

TEST(OutputFolders, MovingToAFreeNameOnThisFileSystem) {
  TempDir dir;
  write_file(dir / "partial/a.xml", "copy");
  fs::create_directory(dir / "taken");
  // The refused move comes first because it must leave the source intact for the successful one
  // below.
  EXPECT_EQ(move_folder_to_free_name(dir / "partial", dir / "taken"), EEXIST);
  EXPECT_TRUE(fs::is_empty(dir / "taken"));
  EXPECT_EQ(move_folder_to_free_name(dir / "partial", dir / "free"), 0);
  EXPECT_EQ(read_file(dir / "free/a.xml"), "copy");
  EXPECT_FALSE(fs::exists(dir / "partial"));
}

}  // namespace
}  // namespace tolvaric::fmod
