#include "fmod/apply/apply_files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using tolvaric::testing::read_file;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ApplyFiles, ReplaceWithBytesCreatesOrReplacesAndLeavesNoTemporaryFile) {
  TempDir dir;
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
  write_file(dir / "out/taken/inner.txt", "a folder stands where the file should go");
  const auto by_copy = replace_file_with_copy(dir / "src.wav", dir / "out/taken", false);
  ASSERT_FALSE(by_copy.has_value());
  EXPECT_THAT(by_copy.error(), StartsWith((dir / "out/taken").string() + ": "));
  const auto by_bytes = replace_file_with_bytes(dir / "out/taken", "x", true);
  ASSERT_FALSE(by_bytes.has_value());
  EXPECT_THAT(by_bytes.error(), StartsWith((dir / "out/taken").string() + ": "));
  EXPECT_THAT(names_in(dir / "out"), ElementsAre("taken"));

  const auto no_folder = replace_file_with_bytes(dir / "absent/x.xml", "x", false);
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_THAT(no_folder.error(), StartsWith((dir / "absent/x.xml").string() + ": "));
}

TEST(ApplyFiles, SameContentComparesEveryByte) {
  TempDir dir;
  const std::string big(200'000, 'x');
  std::string other = big;
  other[150'000] = 'y';
  write_file(dir / "a", big);
  write_file(dir / "b", big);
  write_file(dir / "c", other);
  write_file(dir / "d", big + "!");
  write_file(dir / "e", "");
  write_file(dir / "f", "");
  EXPECT_EQ(files_have_same_content(dir / "a", dir / "b"), true);
  EXPECT_EQ(files_have_same_content(dir / "a", dir / "c"), false);
  EXPECT_EQ(files_have_same_content(dir / "a", dir / "d"), false);
  EXPECT_EQ(files_have_same_content(dir / "e", dir / "f"), true);
  const auto missing = files_have_same_content(dir / "a", dir / "zz");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), StartsWith((dir / "zz").string() + ": "));
}

TEST(ApplyFiles, RegularFileSizeIgnoresLinksAndFolders) {
  TempDir dir;
  write_file(dir / "f.bin", "12345");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "f.bin", dir / "link");
  EXPECT_EQ(regular_file_size(dir / "f.bin"), 5u);
  EXPECT_EQ(regular_file_size(dir / "folder"), std::nullopt);
  EXPECT_EQ(regular_file_size(dir / "link"), std::nullopt);
  EXPECT_EQ(regular_file_size(dir / "absent"), std::nullopt);
  EXPECT_TRUE(entry_exists(dir / "link"));
  EXPECT_FALSE(entry_exists(dir / "absent"));
}

TEST(ApplyFiles, ReadTextFileNamesThePathOnFailure) {
  TempDir dir;
  write_file(dir / "t.xml", "ok \xff");
  EXPECT_EQ(*read_text_file(dir / "t.xml"), "ok \xEF\xBF\xBD");
  const auto missing = read_text_file(dir / "none.xml");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), StartsWith((dir / "none.xml").string() + ": "));
}

}  // namespace
}  // namespace tolvaric::fmod
