#include "fmod/analyze/asset_index.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

struct Recorder {
  std::vector<Progress> records;
  ProgressCallback callback = [this](Progress p) { records.push_back(std::move(p)); };
};

TEST(AssetsStage, KeysBasenamesSizesAndDates) {
  testing::TempDir dir;
  testing::write_file(dir / "Assets/Sfx/Shot.wav", "123");
  testing::write_file(dir / "Assets/Sfx/Shot.WAV", "4567");
  testing::write_file(dir / "Assets/Sfx/notes.txt", "x");
  testing::write_file(dir / "Assets/Voice/a.b.ogg", "");
  testing::set_mtime_ms(dir / "Assets/Sfx/Shot.wav", 1700000000000);
  testing::set_mtime_ms(dir / "Assets/Sfx/Shot.WAV", 1700000005000);
  fs::create_symlink(dir / "Assets/Sfx/Shot.wav", dir / "Assets/Sfx/link.wav");
  Recorder rec;
  AnalysisProgressReporter reporter{rec.callback, "donor", 8, false};
  CancelFlag cancel{false};
  AssetScan scan;
  ASSERT_TRUE(scan_assets(dir.path(), true, cancel, reporter, scan).has_value());

  EXPECT_EQ(scan.assetFileCount, 4u);
  EXPECT_EQ(scan.assetTotalBytes, 8u);
  EXPECT_EQ(scan.assetKeys, (AssetKeySet{"sfx/shot.wav", "sfx/notes.txt", "voice/a.b.ogg"}));
  // Shot.WAV and Shot.wav share one lower-cased key; the later file's time wins.
  EXPECT_EQ(scan.assetDates.size(), 3u);
  EXPECT_DOUBLE_EQ(scan.assetDates.at("sfx/shot.wav"), 1700000000000.0);
  ASSERT_EQ(scan.assetTimes.size(), 4u);

  std::vector<std::pair<std::string, std::vector<AssetBasenameEntry>>> index(
      scan.assetFileIndexByBasename.begin(), scan.assetFileIndexByBasename.end());
  // Listing order puts Shot.WAV before Shot.wav (upper-cased names tie, then bytes).
  ASSERT_EQ(index.size(), 3u);
  EXPECT_EQ(index[0].first, "Shot.WAV");
  EXPECT_EQ(index[0].second, (std::vector<AssetBasenameEntry>{{".wav", "Sfx/Shot.WAV"}}));
  EXPECT_EQ(index[1].first, "Shot");
  EXPECT_EQ(index[1].second, (std::vector<AssetBasenameEntry>{{".wav", "Sfx/Shot.wav"}}));
  EXPECT_EQ(index[2].first, "a.b");
  EXPECT_EQ(index[2].second, (std::vector<AssetBasenameEntry>{{".ogg", "Voice/a.b.ogg"}}));

  ASSERT_EQ(rec.records.size(), 2u);
  EXPECT_EQ(rec.records[0].current, 0u);
  EXPECT_FALSE(rec.records[0].total.has_value());
  EXPECT_EQ(rec.records[1].current, 4u);
  EXPECT_EQ(rec.records[1].total, 4u);
  EXPECT_EQ(rec.records[1].done, true);
}

TEST(AssetsStage, DatesOnlyWhenCollected) {
  testing::TempDir dir;
  testing::write_file(dir / "Assets/a.wav", "");
  ProgressCallback none;
  AnalysisProgressReporter reporter{none, "", 8, false};
  CancelFlag cancel{false};
  AssetScan scan;
  ASSERT_TRUE(scan_assets(dir.path(), false, cancel, reporter, scan).has_value());
  EXPECT_TRUE(scan.assetDates.empty());
  EXPECT_EQ(scan.assetTimes.size(), 1u);
}

TEST(AssetsStage, ReportsEvery150thFileWithItsProjectPath) {
  testing::TempDir dir;
  for (int i = 0; i < 300; ++i) {
    testing::write_file(dir / "Assets" / "s" / ("f" + std::to_string(1000 + i) + ".wav"), "");
  }
  Recorder rec;
  AnalysisProgressReporter reporter{rec.callback, "target", 8, false};
  CancelFlag cancel{false};
  AssetScan scan;
  ASSERT_TRUE(scan_assets(dir.path(), false, cancel, reporter, scan).has_value());
  ASSERT_EQ(rec.records.size(), 4u);
  EXPECT_EQ(rec.records[1].current, 150u);
  EXPECT_EQ(rec.records[1].detail, "Assets/s/f1149.wav");
  EXPECT_FALSE(rec.records[1].percent.has_value());
  EXPECT_EQ(rec.records[1].overallPercent, 38u);
  EXPECT_EQ(rec.records[2].current, 300u);
  EXPECT_FALSE(rec.records[2].total.has_value());
  EXPECT_EQ(rec.records[3].total, 300u);
  EXPECT_EQ(rec.records[3].done, true);
}

TEST(AssetsStage, MissingAssetsIsEmptyAndAFileInItsPlaceFails) {
  testing::TempDir dir;
  ProgressCallback none;
  AnalysisProgressReporter reporter{none, "", 8, false};
  CancelFlag cancel{false};
  AssetScan scan;
  EXPECT_TRUE(scan_assets(dir.path(), true, cancel, reporter, scan).has_value());
  EXPECT_EQ(scan.assetFileCount, 0u);
  testing::write_file(dir / "Assets", "not a folder");
  auto failed = scan_assets(dir.path(), true, cancel, reporter, scan);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), (dir / "Assets").string() + ": Not a directory");
}

TEST(CacheStage, PdcNamesInTheirOwnCase) {
  testing::TempDir dir;
  for (const char* name : {"{a}.pdc", "{A}.PDC", "a.b.pdc", "x.txt", "{a}.pdc.bak"}) {
    testing::write_file(dir / ".cache" / name, "");
  }
  fs::create_directory(dir / ".cache/dir.pdc");
  Recorder rec;
  AnalysisProgressReporter reporter{rec.callback, "", 8, false};
  auto stems = scan_cache(dir.path(), reporter);
  EXPECT_EQ(stems, (std::unordered_set<std::string>{"{a}", "{A}", "a.b", "dir"}));
  ASSERT_EQ(rec.records.size(), 2u);
  EXPECT_EQ(rec.records[1].current, 4u);
  EXPECT_EQ(rec.records[1].total, 4u);
  EXPECT_EQ(rec.records[1].done, true);
  EXPECT_TRUE(scan_cache(dir / "missing", reporter).empty());
}

AudioTableRecord table(std::string id, std::string source) {
  AudioTableRecord t;
  t.bank = "VO";
  t.bankId = "{bank}";
  t.id = std::move(id);
  t.sourceDirectory = std::move(source);
  return t;
}

TEST(AudioTablesStage, KeysEntriesCountsAndRecords) {
  testing::TempDir dir;
  testing::write_file(dir / "Audio/VO/en/line_01.wav", "");
  testing::write_file(dir / "Audio/VO/en/line_01.ogg", "");
  testing::write_file(dir / "Audio/VO/en/Line_02.OGG", "");
  testing::write_file(dir / "Audio/VO/readme.txt", "");
  std::vector<AudioTableRecord> tables{table("{t1}", "Audio/VO"), table("{t2}", ""),
                                       table("{t3}", "Audio\\VO"), table("{t4}", "Nowhere")};
  tables[1].fileCount = 9;
  AudioTableKeyIndex index;
  Recorder rec;
  AnalysisProgressReporter reporter{rec.callback, "", 8, false};
  CancelFlag cancel{false};
  ASSERT_TRUE(index_audio_tables(dir.path(), tables, index, cancel, reporter).has_value());

  EXPECT_EQ(tables[0].fileCount, 3u);
  EXPECT_EQ(tables[1].fileCount, 0u);
  EXPECT_EQ(tables[2].fileCount, 3u);
  EXPECT_EQ(tables[3].fileCount, 0u);
  std::vector<std::string> keys;
  for (const auto& [key, entries] : index)
    keys.push_back(key);
  // Walk order: line_01.ogg, line_01.wav, Line_02.OGG (names compared upper-cased).
  EXPECT_EQ(keys, (std::vector<std::string>{"en/line_01", "en/Line_02.OGG"}));
  const auto& line01 = index.at("en/line_01");
  ASSERT_EQ(line01.size(), 4u);
  EXPECT_EQ(line01[0],
            (AudioTableKeyEntry{"{t1}", "VO", "{bank}", "Audio/VO/en/line_01.ogg", "Audio/VO"}));
  EXPECT_EQ(line01[1].file, "Audio/VO/en/line_01.wav");
  EXPECT_EQ(line01[2].audioTableId, "{t3}");
  EXPECT_EQ(line01[2].sourceDirectory, "Audio\\VO");

  ASSERT_EQ(rec.records.size(), 5u);
  EXPECT_EQ(rec.records[0].total, 4u);
  EXPECT_FALSE(rec.records[0].detail.has_value());
  EXPECT_EQ(rec.records[1].detail, "Audio/VO");
  EXPECT_EQ(rec.records[2].current, 2u);
  EXPECT_EQ(rec.records[2].detail, "");
  EXPECT_EQ(rec.records[4].current, 4u);
  EXPECT_EQ(rec.records[4].percent, 100u);
}

TEST(AudioTablesStage, AbsoluteSourceStandsForItself) {
  testing::TempDir project;
  testing::TempDir elsewhere;
  testing::write_file(elsewhere / "x/k.wav", "");
  std::vector<AudioTableRecord> tables{table("{t}", elsewhere.path().string())};
  AudioTableKeyIndex index;
  ProgressCallback none;
  AnalysisProgressReporter reporter{none, "", 8, false};
  CancelFlag cancel{false};
  ASSERT_TRUE(index_audio_tables(project.path(), tables, index, cancel, reporter).has_value());
  ASSERT_EQ(index.size(), 1u);
  EXPECT_EQ(index.begin()->first, "x/k");
  // Outside the project the file keeps its whole path.
  EXPECT_EQ(index.begin()->second[0].file, (elsewhere / "x/k.wav").string());
}

}  // namespace
}  // namespace tolvaric::fmod
