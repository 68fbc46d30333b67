#include "fmod/analyze/file_walk.h"

#include "common/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

TEST(FileExtensionLower, Table) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"Sfx\\Shot.WAV", ".wav"}, {"a.b.ogg", ".ogg"}, {".hidden", ""}, {"README", ""},
      {"dir.v2/README", ""},     {"dir/.wav", ""},    {"x.", "."},     {"Ü.FLAC", ".flac"},
      {"a/b\\c.Mp3", ".mp3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(file_extension_lower(c.path), c.expected) << c.path;
}

TEST(AudioExtensions, OnlyTheSevenLowerCaseForms) {
  for (const char* ext : {".wav", ".wave", ".flac", ".aiff", ".aif", ".ogg", ".mp3"}) {
    EXPECT_TRUE(is_audio_extension(ext)) << ext;
  }
  for (const char* ext : {".WAV", ".opus", ".pdc", "", "wav"}) {
    EXPECT_FALSE(is_audio_extension(ext)) << ext;
  }
}

struct Seen {
  std::string relative;
  std::uint64_t number;
  std::uint64_t size;
};

std::vector<Seen> walk(const fs::path& folder, const CancelFlag& cancel,
                       std::expected<void, std::string>* outcome = nullptr) {
  std::vector<Seen> seen;
  std::uint64_t counted = 0;
  auto result = walk_files(folder, counted, cancel, [&](const WalkedFile& file) {
    seen.push_back({std::string(file.relative), file.number, file.entry.size});
  });
  if (outcome) *outcome = result;
  return seen;
}

TEST(WalkFiles, DepthFirstSkipsLinksAndNumbersEveryFile) {
  testing::TempDir dir;
  testing::write_file(dir / "b.wav", "12345");
  testing::write_file(dir / "a/z.txt", "1");
  testing::write_file(dir / "a/deep/y.ogg", "12");
  testing::write_file(dir / "c.mp3", "");
  fs::create_symlink(dir / "b.wav", dir / "link.wav");
  fs::create_directory_symlink(dir / "a", dir / "linked-dir");
  CancelFlag cancel{false};
  std::expected<void, std::string> outcome;
  auto seen = walk(dir.path(), cancel, &outcome);
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].relative, "a/deep/y.ogg");
  EXPECT_EQ(seen[1].relative, "a/z.txt");
  EXPECT_EQ(seen[2].relative, "b.wav");
  EXPECT_EQ(seen[2].size, 5u);
  EXPECT_EQ(seen[3].relative, "c.mp3");
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i].number, i + 1);
}

// Both walks meet the same files in the same order and skip the same links, whether the folders'
// records give each entry's type or every entry has to be queried for it; the sized walk gives
// each file's own size and time, the kinds-only walk neither.
TEST(WalkFiles, EveryWayOfTellingKindsMeetsTheSameFiles) {
  testing::TempDir dir;
  testing::write_file(dir / "b.wav", "12345");
  testing::set_mtime_ms(dir / "b.wav", 1'600'000'000'123);
  testing::write_file(dir / "a/deep/y.ogg", "12");
  testing::write_file(dir / "a/z.txt", "1");
  fs::create_symlink(dir / "b.wav", dir / "link.wav");
  fs::create_symlink(dir / "nowhere", dir / "a/dangling.wav");
  fs::create_directory_symlink(dir / "a", dir / "linked-dir");
  ASSERT_EQ(::mkfifo((dir / "a/pipe.wav").c_str(), 0600), 0);
  const std::vector<std::string> expected = {"a/deep/y.ogg", "a/pipe.wav", "a/z.txt", "b.wav"};
  for (const bool typesOff : {false, true}) {
    if (typesOff) use_directory_entry_types(false);
    for (const WalkNeeds needs : {WalkNeeds::SizesAndTimes, WalkNeeds::KindsOnly}) {
      std::vector<std::string> relatives;
      std::vector<std::uint64_t> sizes;
      std::vector<double> times;
      std::uint64_t counted = 0;
      const CancelFlag cancel{false};
      auto outcome = walk_files(
          dir.path(), counted, cancel,
          [&](const WalkedFile& file) {
            relatives.emplace_back(file.relative);
            sizes.push_back(file.entry.size);
            times.push_back(file.entry.modified_ms);
          },
          needs);
      ASSERT_TRUE(outcome.has_value()) << outcome.error();
      EXPECT_EQ(relatives, expected) << typesOff;
      ASSERT_EQ(sizes.size(), 4u);
      if (needs == WalkNeeds::SizesAndTimes) {
        EXPECT_EQ(sizes, (std::vector<std::uint64_t>{2, 0, 1, 5})) << typesOff;
        EXPECT_DOUBLE_EQ(times[3], 1'600'000'000'123.0);
      } else if (!typesOff) {
        EXPECT_EQ(sizes, (std::vector<std::uint64_t>{0, 0, 0, 0}));
        EXPECT_EQ(times[3], 0.0);
      }
    }
    if (typesOff) use_directory_entry_types(true);
  }
}

TEST(WalkFiles, CancelIsSeenOnlyAtEvery150thFile) {
  testing::TempDir dir;
  for (int i = 0; i < 149; ++i)
    testing::write_file(dir / "s" / ("f" + std::to_string(i)), "");
  CancelFlag cancel{true};
  std::expected<void, std::string> outcome;
  // 149 files never test the flag.
  EXPECT_EQ(walk(dir / "s", cancel, &outcome).size(), 149u);
  EXPECT_TRUE(outcome.has_value());
  // The 150th file (counted across sub-folders) fails before it reaches the operation.
  testing::write_file(dir / "s/zz/last", "");
  auto seen = walk(dir / "s", cancel, &outcome);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), "FMOD_CANCELLED");
  EXPECT_EQ(seen.size(), 149u);
  // Without the flag all 150 pass.
  CancelFlag clear{false};
  EXPECT_EQ(walk(dir / "s", clear, &outcome).size(), 150u);
  EXPECT_TRUE(outcome.has_value());
}

TEST(WalkFiles, ListingFailureNamesTheFolder) {
  testing::TempDir dir;
  testing::write_file(dir / "file", "x");
  CancelFlag cancel{false};
  std::expected<void, std::string> outcome;
  walk(dir / "file", cancel, &outcome);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), (dir / "file").string() + ": Not a directory");
  walk(dir / "missing", cancel, &outcome);
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error(), (dir / "missing").string() + ": No such file or directory");
}

TEST(WalkFiles, BackslashInANameReadsAsASeparator) {
  testing::TempDir dir;
  testing::write_file(dir / "sub/a\\b.wav", "");
  CancelFlag cancel{false};
  auto seen = walk(dir.path(), cancel);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].relative, "sub/a/b.wav");
}

TEST(CountXmlEntries, CountsEveryKindInAnyCase) {
  testing::TempDir dir;
  testing::write_file(dir / "a.xml", "");
  testing::write_file(dir / "B.XML", "");
  testing::write_file(dir / "c.txt", "");
  fs::create_directory(dir / "d.Xml");
  fs::create_symlink(dir / "nowhere", dir / "e.xml");
  EXPECT_EQ(count_xml_entries(dir.path()), 4u);
  EXPECT_EQ(count_xml_entries(dir / "missing"), 0u);
}

}  // namespace
}  // namespace tolvaric::fmod
