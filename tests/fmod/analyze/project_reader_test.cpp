#include "fmod/analyze/project_reader.h"
#include "support/json.h"

#include "mini_project.h"

#include <gtest/gtest.h>

#include <mutex>

namespace tolvaric::fmod {
namespace {

using mini::Object;

// One small project that has a bit of everything the reader counts.
void write_small_project(const std::filesystem::path& root) {
  mini::write_folder(root, "MasterEventFolder", "{root}", "Master");
  mini::write_folder(root, "EventFolder", "{weapons}", "Weapons", "{root}");
  mini::write_event(
      root, {"{e1}", "Shot", {"{weapons}"}, {"{bank1}"}, {{"{af1}", "{af2}"}, {"{af1}"}}, {}}, "a");
  mini::write_event(root, {"{e2}", "Voice", {"{root}"}, {"{nobank}"}, {}, {"line_01", ""}}, "b");
  mini::write_event(root, {"{e3}", "Lost", {"{nowhere}"}, {}, {{"{af3}", "{af4}"}}, {}}, "c");
  mini::write_event(root, {"{dup}", "First", {"{weapons}"}, {}, {}, {}}, "d1");
  mini::write_event(root, {"{dup}", "Second", {"{root}"}, {}, {}, {}}, "d2");
  testing::write_file(root / "Metadata/Event/z.xml", mini::document({Object{"MultiSound", "{m}"}}));
  mini::write_bank(
      root, "{bank1}.xml",
      {mini::audio_table("{table}", "Audio/VO"), Object{"Bank", "{bank1}"}.prop("name", "Main")});
  mini::write_bank(root, "NoBank.XML", {});
  mini::write_bank(root, "other.xml", {mini::audio_table("{table2}", "")});
  mini::write_audio_file(root, "{af1}", "Sfx\\A.wav");
  mini::write_audio_file(root, "{af2}", "Sfx/missing.wav");
  testing::write_file(root / "Assets/Sfx/a.wav", "RIFF");
  testing::write_file(root / ".cache/{af3}.pdc", "");
  testing::write_file(root / "Audio/VO/line_01.wav", "");
  testing::write_file(root / "Readme.md", "# Mod\r\n  Actual Fmod Studio version - 2.02.22  \r\n");
}

struct Recorder {
  std::mutex lock;
  std::vector<Progress> records;
  std::function<void(const Progress&)> onRecord;
  ProgressCallback callback = [this](Progress p) {
    std::lock_guard guard(lock);
    if (onRecord) onRecord(p);
    records.push_back(std::move(p));
  };
};

struct Expected {
  const char* key;
  std::uint64_t index;
  std::uint64_t current;
  std::optional<std::uint64_t> total;
  std::uint64_t overall;
  std::optional<bool> done;
  std::optional<std::string> detail;
};

void expect_records(const std::vector<Progress>& got, const std::vector<Expected>& want,
                    std::uint64_t stageCount, const std::string& label) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "record " << i << " " << want[i].key);
    const Progress& p = got[i];
    EXPECT_EQ(p.stageKey, want[i].key);
    EXPECT_EQ(p.stageIndex, want[i].index);
    EXPECT_EQ(p.stageCount, stageCount);
    EXPECT_EQ(p.current, want[i].current);
    EXPECT_EQ(p.total, want[i].total);
    EXPECT_EQ(p.overallPercent, want[i].overall);
    EXPECT_EQ(p.done, want[i].done);
    EXPECT_EQ(p.detail, want[i].detail);
    EXPECT_EQ(p.label, label);
    EXPECT_EQ(p.workflow, "analysis");
  }
}

TEST(ProjectReader, SmallProjectFullRead) {
  testing::TempDir dir;
  write_small_project(dir.path());
  Recorder rec;
  CancelFlag cancel{false};
  auto inv =
      read_project_inventory(" " + dir.path().string() + "/ ", "target", rec.callback, {}, cancel);
  ASSERT_TRUE(inv.has_value()) << inv.error();

  expect_records(rec.records,
                 {
                     {"folders", 1, 0, 2, 0, {}, {}},
                     {"folders", 1, 2, 2, 13, {}, {}},
                     {"event-index", 2, 0, 6, 13, {}, {}},
                     {"event-index", 2, 6, 6, 25, {}, {}},
                     {"banks", 3, 0, 3, 25, {}, {}},
                     {"banks", 3, 3, 3, 38, {}, {}},
                     {"assets", 4, 0, {}, 38, {}, {}},
                     {"assets", 4, 1, 1, 50, true, {}},
                     {"cache", 5, 0, {}, 50, {}, {}},
                     {"cache", 5, 1, 1, 63, true, {}},
                     {"audio-tables", 6, 0, 2, 63, {}, {}},
                     {"audio-tables", 6, 1, 2, 69, {}, "Audio/VO"},
                     {"audio-tables", 6, 2, 2, 75, {}, ""},
                     {"events", 7, 0, 5, 75, {}, {}},
                     {"events", 7, 5, 5, 88, {}, {}},
                     {"refs", 8, 0, 4, 88, {}, {}},
                     {"refs", 8, 4, 4, 100, {}, {}},
                 },
                 8, "target");

  EXPECT_EQ(inv->label, "target");
  EXPECT_EQ(inv->projectPath, dir.path().string());
  EXPECT_EQ(inv->readmeFmodVersion, "Actual Fmod Studio version - 2.02.22");
  const ProjectSummary& s = inv->summary;
  EXPECT_EQ(s.assetFileCount, 1u);
  EXPECT_EQ(s.assetTotalBytes, 4u);
  EXPECT_EQ(s.audioFileMetadataCount, 2u);
  EXPECT_EQ(s.audioTableCount, 2u);
  EXPECT_EQ(s.bankCount, 3u);
  EXPECT_EQ(s.cachePdcCount, 1u);
  std::vector<std::pair<std::string, std::uint64_t>> health(s.directAudioRefHealth.begin(),
                                                            s.directAudioRefHealth.end());
  EXPECT_EQ(health, (std::vector<std::pair<std::string, std::uint64_t>>{
                        {"metadata_and_asset_file", 1},
                        {"metadata_missing_asset_file", 1},
                        {"cache_pdc_only", 1},
                        {"missing_metadata_and_cache", 1}}));
  EXPECT_EQ(s.directAudioRefsTotal, 5u);
  EXPECT_EQ(s.directAudioRefsUnique, 4u);
  EXPECT_EQ(s.eventCount, 4u);
  EXPECT_EQ(s.eventFolderCount, 2u);
  EXPECT_EQ(s.eventPathsDuplicateCount, 1u);
  EXPECT_EQ(s.eventsWithBank, 2u);
  EXPECT_EQ(s.eventsWithoutBank, 3u);
  EXPECT_EQ(s.missingFolderCount, 1u);
  EXPECT_EQ(s.programmerSoundObjects, 2u);
  EXPECT_EQ(s.uniqueProgrammerKeys, 1u);

  std::vector<std::string> paths;
  for (const auto& [path, record] : inv->events)
    paths.push_back(path);
  EXPECT_EQ(paths, (std::vector<std::string>{"Weapons/Shot", "Voice", "<missing:{nowhere}>/Lost",
                                             "Second"}));
  const EventRecord& shot = inv->events.at("Weapons/Shot");
  EXPECT_EQ(shot.folder, "Weapons");
  EXPECT_EQ(shot.file, "Metadata/Event/a.xml");
  EXPECT_EQ(shot.bankNames, (std::vector<std::string>{"Main"}));
  EXPECT_EQ(shot.soundSignature, "SingleSound:2");
  EXPECT_EQ(shot.directAudioAssets,
            (std::vector<DirectAudioAsset>{{true, "Sfx\\A.wav", "{af1}"},
                                           {false, "Sfx/missing.wav", "{af2}"},
                                           {true, "Sfx\\A.wav", "{af1}"}}));
  std::vector<std::pair<std::string, std::uint64_t>> shotHealth(shot.directAudioRefHealth.begin(),
                                                                shot.directAudioRefHealth.end());
  EXPECT_EQ(shotHealth, (std::vector<std::pair<std::string, std::uint64_t>>{
                            {"metadata_and_asset_file", 2}, {"metadata_missing_asset_file", 1}}));
  EXPECT_EQ(inv->events.at("Voice").bankNames, (std::vector<std::string>{"{nobank}"}));
  EXPECT_EQ(inv->events.at("Voice").folder, "");
  EXPECT_EQ(inv->events.at("<missing:{nowhere}>/Lost").folder, "<missing:{nowhere}>");
  // The later file of a repeated id takes the earlier one's place.
  EXPECT_EQ(inv->events.at("Second").file, "Metadata/Event/d2.xml");

  ASSERT_EQ(inv->audioTables.size(), 2u);
  EXPECT_EQ(inv->audioTables[0],
            (AudioTableRecord{"Main", "{bank1}", "{table}", "true", "Audio/VO", true, 1}));
  EXPECT_EQ(inv->audioTables[1], (AudioTableRecord{"", "other", "{table2}", "true", "", false, 0}));
  ASSERT_EQ(inv->audioTableKeyIndex.size(), 1u);
  EXPECT_EQ(inv->audioTableKeyIndex.begin()->first, "line_01");
  EXPECT_EQ(inv->assetFileIndexByBasename.size(), 1u);
  // Fewer than 500 file times: no baseline; no dates collected: no user changes.
  EXPECT_FALSE(inv->baseline.has_value());
  EXPECT_FALSE(inv->userChanges.has_value());
}

TEST(ProjectReader, BankIdsOfFilesWithoutBankObject) {
  testing::TempDir dir;
  write_small_project(dir.path());
  CancelFlag cancel{false};
  auto inv = read_project_inventory(dir.path().string(), "t", nullptr, {}, cancel);
  ASSERT_TRUE(inv.has_value());
  // Only a lower-case ".xml" ending is cut from the file name.
  mini::write_event(dir.path(), {"{e9}", "Banked", {}, {"NoBank.XML", "other", "{bank1}"}, {}, {}});
  inv = read_project_inventory(dir.path().string(), "t", nullptr, {}, cancel);
  ASSERT_TRUE(inv.has_value());
  EXPECT_EQ(inv->events.at("Banked").bankNames,
            (std::vector<std::string>{"NoBank.XML", "other", "Main"}));
}

TEST(ProjectReader, LightModeReadsOnlyFoldersAndEvents) {
  testing::TempDir dir;
  write_small_project(dir.path());
  Recorder rec;
  CancelFlag cancel{false};
  auto inv = read_project_inventory(dir.path().string(), "output", rec.callback,
                                    {.light = true, .collectDates = true}, cancel);
  ASSERT_TRUE(inv.has_value()) << inv.error();
  expect_records(rec.records,
                 {
                     {"folders", 1, 0, 2, 0, {}, {}},
                     {"folders", 1, 2, 2, 33, {}, {}},
                     {"event-index", 2, 0, 6, 33, {}, {}},
                     {"event-index", 2, 6, 6, 67, {}, {}},
                     {"events", 3, 0, 5, 67, {}, {}},
                     {"events", 3, 5, 5, 100, {}, {}},
                 },
                 3, "output");
  const ProjectSummary& s = inv->summary;
  EXPECT_EQ(s.bankCount, 0u);
  EXPECT_EQ(s.assetFileCount, 0u);
  EXPECT_EQ(s.assetTotalBytes, 0u);
  EXPECT_EQ(s.audioFileMetadataCount, 0u);
  EXPECT_EQ(s.cachePdcCount, 0u);
  EXPECT_EQ(s.audioTableCount, 0u);
  EXPECT_EQ(s.eventCount, 4u);
  std::vector<std::pair<std::string, std::uint64_t>> health(s.directAudioRefHealth.begin(),
                                                            s.directAudioRefHealth.end());
  EXPECT_EQ(
      health,
      (std::vector<std::pair<std::string, std::uint64_t>>{{"missing_metadata_and_cache", 4}}));
  EXPECT_EQ(inv->events.at("Weapons/Shot").bankNames, (std::vector<std::string>{"{bank1}"}));
  EXPECT_TRUE(inv->events.at("Weapons/Shot").directAudioAssets.empty());
  EXPECT_FALSE(inv->baseline.has_value());
  EXPECT_FALSE(inv->userChanges.has_value());
  EXPECT_TRUE(inv->audioTables.empty());
  EXPECT_EQ(inv->readmeFmodVersion, "Actual Fmod Studio version - 2.02.22");
}

TEST(ProjectReader, EmptyProjectSendsFirstRecordsOnly) {
  testing::TempDir dir;
  mini::make_project(dir.path());
  Recorder rec;
  CancelFlag cancel{false};
  auto inv = read_project_inventory(dir.path().string(), "donor", rec.callback,
                                    {.collectDates = true}, cancel);
  ASSERT_TRUE(inv.has_value()) << inv.error();
  expect_records(rec.records,
                 {
                     {"folders", 1, 0, 0, 0, {}, {}},
                     {"event-index", 2, 0, 0, 13, {}, {}},
                     {"banks", 3, 0, 0, 25, {}, {}},
                     {"banks", 3, 0, 0, 25, {}, {}},
                     {"assets", 4, 0, {}, 38, {}, {}},
                     {"assets", 4, 0, 0, 38, true, {}},
                     {"cache", 5, 0, {}, 50, {}, {}},
                     {"cache", 5, 0, 0, 50, true, {}},
                     {"audio-tables", 6, 0, 0, 63, {}, {}},
                     {"events", 7, 0, 0, 75, {}, {}},
                     {"events", 7, 0, 0, 75, {}, {}},
                     {"refs", 8, 0, 0, 88, {}, {}},
                 },
                 8, "donor");
  EXPECT_EQ(inventory_payload_json(*inv).find("\"userChanges\""), std::string::npos);
  EXPECT_EQ(inv->readmeFmodVersion, "");
}

TEST(ProjectReader, FolderErrorsComeFromValidation) {
  testing::TempDir dir;
  CancelFlag cancel{false};
  auto blank = read_project_inventory("   ", "t", nullptr, {}, cancel);
  EXPECT_EQ(blank.error(), "Pasta do projeto FMOD nao encontrada.");
  std::filesystem::create_directories(dir / "Metadata/Bank");
  auto notProject = read_project_inventory(dir.path().string(), "t", nullptr, {}, cancel);
  EXPECT_EQ(notProject.error(),
            "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi "
            "encontrado.");
}

TEST(ProjectReader, CancelDuringAStageEndsWithoutInventory) {
  testing::TempDir dir;
  write_small_project(dir.path());
  for (int i = 0; i < 200; ++i) {
    testing::write_file(dir / "Assets/Bulk" / ("f" + std::to_string(i) + ".wav"), "");
  }
  for (const char* stage : {"folders", "event-index", "assets", "refs"}) {
    SCOPED_TRACE(stage);
    Recorder rec;
    CancelFlag cancel{false};
    rec.onRecord = [&](const Progress& p) {
      if (p.stageKey == stage && p.current == 0) cancel = true;
    };
    auto inv = read_project_inventory(dir.path().string(), "donor", rec.callback,
                                      {.collectDates = true}, cancel);
    ASSERT_FALSE(inv.has_value());
    EXPECT_EQ(inv.error(), "FMOD_CANCELLED");
    // Nothing was reported after the cancelled stage.
    for (const Progress& p : rec.records)
      EXPECT_LE(*p.stageIndex, *rec.records.back().stageIndex);
    EXPECT_EQ(rec.records.back().stageKey, stage);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
