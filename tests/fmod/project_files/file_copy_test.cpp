#include "fmod/project_files/file_copy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(CopyFileKeepingTimes, CopiesDataModeAndTimes) {
  TempDir dir;
  const std::string bytes(1 << 20, 'q');
  testing::write_file(dir / "source.wav", bytes);
  fs::permissions(dir / "source.wav", fs::perms::owner_read | fs::perms::owner_exec);
  testing::set_mtime_ms(dir / "source.wav", 1'234'567'890'123);
  auto copied = copy_file_keeping_times(dir / "source.wav", dir / "target.wav");
  ASSERT_TRUE(copied.has_value()) << copied.error();
  EXPECT_EQ(testing::read_file(dir / "target.wav"), bytes);
  struct stat source {};
  struct stat target {};
  ASSERT_EQ(::stat((dir / "source.wav").c_str(), &source), 0);
  ASSERT_EQ(::stat((dir / "target.wav").c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 0777, 0500u);
  EXPECT_EQ(target.st_mtim.tv_sec, source.st_mtim.tv_sec);
  EXPECT_EQ(target.st_mtim.tv_nsec, source.st_mtim.tv_nsec);
}

TEST(CopyFileKeepingTimes, FailsWithoutTouchingAnythingElse) {
  TempDir dir;
  testing::write_file(dir / "source.xml", "new");
  testing::write_file(dir / "existing.xml", "old");
  fs::create_symlink(dir / "source.xml", dir / "link.xml");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    fs::path source;
    fs::path target;
    std::string error;
  };
  const Case cases[] = {
      {dir / "source.xml", dir / "existing.xml", "File exists"},
      {dir / "missing.xml", dir / "t1.xml", "No such file or directory"},
      {dir / "link.xml", dir / "t2.xml", "Too many levels of symbolic links"},
      {dir / "pipe", dir / "t3.xml", "Invalid argument"},
      {dir / "folder", dir / "t4.xml", "Invalid argument"},
      {dir / "source.xml", dir / "no-folder" / "t5.xml", "No such file or directory"},
  };
  for (const auto& c : cases) {
    auto copied = copy_file_keeping_times(c.source, c.target);
    ASSERT_FALSE(copied.has_value()) << c.source;
    EXPECT_EQ(copied.error(), c.error) << c.source;
    if (c.target != dir / "existing.xml") {
      EXPECT_FALSE(fs::exists(c.target)) << c.target;
    }
  }
  EXPECT_EQ(testing::read_file(dir / "existing.xml"), "old");
}

}  // namespace
}  // namespace tolvaric::fmod
