#include "fmod/analyze/project_reader.h"
#include "fixturegen/scale.h"
#include "fmod/analyze/chunked_map.h"
#include "fmod/analyze/inventory.h"
#include "fmod/mod/pool.h"
#include "support/json.h"

#include "mini_project.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>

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

// Each AudioFile file is dated by its own entry: a file an event names by the read of it, every
// other one (no event names it, or it is a link) by a query that follows no link. A link is dated
// by itself, never by the file it points at.
TEST(ProjectReader, AudioFileDatesAreTheEntriesOwnTimes) {
  testing::TempDir dir;
  const std::filesystem::path root = dir / "p";
  const std::filesystem::path folder = root / "Metadata" / "AudioFile";
  mini::make_project(root);
  constexpr std::int64_t BASE = 1'600'000'000'000;
  constexpr std::int64_t LATER = BASE + 40LL * 24 * 3600 * 1000;
  std::vector<std::string> named;
  for (int i = 0; i < 600; ++i) {
    const std::string id = "{base" + std::to_string(i) + "}";
    mini::write_audio_file(root, id, "a.wav");
    testing::set_mtime_ms(folder / (id + ".xml"), BASE + i);
    if (i % 2 == 0) named.push_back(id);
  }
  mini::write_audio_file(root, "{named}", "a.wav");
  testing::set_mtime_ms(folder / "{named}.xml", LATER);
  mini::write_audio_file(root, "{unnamed}", "a.wav");
  testing::set_mtime_ms(folder / "{unnamed}.xml", LATER);
  named.emplace_back("{named}");
  // Two links an event names: an old link to a new file, and a new link to an old file.
  mini::write_audio_file(dir / "elsewhere", "{new_target}", "a.wav");
  testing::set_mtime_ms(dir / "elsewhere/Metadata/AudioFile/{new_target}.xml", LATER);
  std::filesystem::create_symlink(dir / "elsewhere/Metadata/AudioFile/{new_target}.xml",
                                  folder / "{old_link}.xml");
  std::filesystem::create_symlink(folder / "{base1}.xml", folder / "{new_link}.xml");
  for (const auto& [link, ms] :
       {std::pair{"{old_link}.xml", BASE + 3}, {"{new_link}.xml", LATER}}) {
    const timespec times[2] = {{ms / 1000, (ms % 1000) * 1'000'000},
                               {ms / 1000, (ms % 1000) * 1'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder / link).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  named.emplace_back("{old_link}");
  named.emplace_back("{new_link}");
  mini::write_event(root, {"{e}", "Shot", {}, {}, {named}, {}});
  testing::set_mtime_ms(root / "Metadata/Event/{e}.xml", BASE + 7);

  CancelFlag cancel{false};
  auto inv =
      read_project_inventory(root.string(), "donor", nullptr, {.collectDates = true}, cancel);
  ASSERT_TRUE(inv.has_value()) << inv.error();
  ASSERT_TRUE(inv->userChanges.has_value());
  std::vector<std::string> changed;
  for (const ChangedAudioFile& file : inv->userChanges->audioFiles)
    changed.push_back(file.id);
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{"{named}", "{new_link}", "{unnamed}"}));
  EXPECT_EQ(inv->summary.audioFileMetadataCount, 604u);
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
  for (const char* stage : {"folders", "event-index", "assets", "audio-tables", "events", "refs"}) {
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

// The analysis reads, parses and grades runs of files and events side by side on the worker pool,
// and writes its reply's events the same way. None of that may show: on one processor (one worker,
// every item in order) a project must give the same reply text, byte for byte, and the same
// progress records stage by stage as on every processor this test may use.
struct RecordedAnalysis {
  std::string payload;
  // The records of each stage, in stage order; within a stage, sorted (the pool's workers report
  // their counts in no fixed order).
  std::vector<std::pair<std::string, std::vector<std::string>>> stages;
};

RecordedAnalysis analyse_recording(const std::filesystem::path& root,
                                   const InventoryOptions& options) {
  std::mutex mutex;
  std::vector<Progress> records;
  const ProgressCallback callback = [&](Progress progress) {
    std::lock_guard lock(mutex);
    records.push_back(std::move(progress));
  };
  const std::atomic<bool> cancel{false};
  auto inventory = read_project_inventory(root.string(), "donor", callback, options, cancel);
  EXPECT_TRUE(inventory.has_value()) << (inventory ? "" : inventory.error());
  RecordedAnalysis analysis;
  if (!inventory) return analysis;
  analysis.payload = inventory_payload_json(*inventory);
  for (const Progress& record : records) {
    const std::string key = record.stageKey.value_or("");
    if (analysis.stages.empty() || analysis.stages.back().first != key) {
      analysis.stages.emplace_back(key, std::vector<std::string>{});
    }
    analysis.stages.back().second.push_back(to_compact_json(progress_to_json(record)));
  }
  for (auto& [key, texts] : analysis.stages)
    std::sort(texts.begin(), texts.end());
  return analysis;
}

// The analysis on a thread held to the first processor this process may use: every stage is then
// one run of all its items, in order, on the calling thread or one worker.
RecordedAnalysis analyse_on_one_processor(const std::filesystem::path& root,
                                          const InventoryOptions& options) {
  RecordedAnalysis analysis;
  testing::run_on_one_processor([&] {
    ASSERT_EQ(processor_count(), 1u);
    analysis = analyse_recording(root, options);
  });
  return analysis;
}

void expect_same_on_one_and_many_processors(const std::filesystem::path& root) {
  for (const InventoryOptions options : {InventoryOptions{.collectDates = true}, InventoryOptions{},
                                         InventoryOptions{.light = true}}) {
    SCOPED_TRACE(::testing::Message()
                 << root << " light " << options.light << " dates " << options.collectDates);
    const RecordedAnalysis many = analyse_recording(root, options);
    const RecordedAnalysis one = analyse_on_one_processor(root, options);
    ASSERT_FALSE(one.payload.empty());
    EXPECT_TRUE(one.payload == many.payload) << "the reply texts differ";
    ASSERT_EQ(one.stages.size(), many.stages.size());
    for (std::size_t i = 0; i < one.stages.size(); ++i) {
      EXPECT_EQ(one.stages[i].first, many.stages[i].first);
      EXPECT_EQ(one.stages[i].second, many.stages[i].second) << one.stages[i].first;
    }
  }
}

// A generated project of a tenth of the game's size: hundreds of event files and folders and
// thousands of AudioFiles and assets, so every stage is cut into many runs; AudioTables, programmer
// sounds, nested events and files saved after the rest give every part of the reply content.
TEST(ParallelAnalysis, GeneratedProjectGivesTheSameReplyOnOneProcessor) {
  testing::TempDir temp;
  const std::filesystem::path root = temp / "project";
  const fixturegen::ScaleOptions scale;
  auto project = fixturegen::make_scale_project(root, 0.1, 7, scale);
  ASSERT_TRUE(project.has_value()) << (project ? "" : project.error());
  // Every tenth event and AudioFile, and a few assets, saved three days after the rest.
  const std::int64_t later = scale.time_ms + 3LL * 24 * 60 * 60 * 1000;
  std::size_t n = 0;
  for (const char* folder : {"Metadata/Event", "Metadata/AudioFile", "Assets"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root / folder)) {
      if (entry.is_regular_file() && n++ % 10 == 0) testing::set_mtime_ms(entry.path(), later);
    }
  }
  expect_same_on_one_and_many_processors(root);
}

TEST(ParallelAnalysis, RealProjectsGiveTheSameReplyOnOneProcessor) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  for (const char* folder : {"pt-recreation-2026", "subnautica-mod-2024"}) {
    expect_same_on_one_and_many_processors(testing::real_fixtures_root() / folder);
  }
}

TEST(ItemRuns, RunsCoverEveryItemOnceInOrder) {
  struct Case {
    std::size_t count;
    std::size_t workers;
    std::size_t minRun;
    std::size_t expectedRuns;
  };
  for (const Case c : {Case{0, 4, 16, 0}, Case{1, 4, 16, 1}, Case{15, 4, 16, 1}, Case{17, 4, 16, 2},
                       Case{1000, 1, 1, 1}, Case{1000, 6, 16, 48}, Case{1000, 6, 100, 10},
                       Case{5, 6, 1, 5}, Case{7, 0, 0, 1}, Case{7, 2, 0, 7}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.count << " items, " << c.workers << " workers, runs of " << c.minRun);
    const std::vector<ItemRun> runs = item_runs(c.count, c.workers, c.minRun);
    EXPECT_EQ(runs.size(), c.expectedRuns);
    std::size_t next = 0;
    for (const ItemRun& run : runs) {
      EXPECT_EQ(run.begin, next);
      EXPECT_LT(run.begin, run.end);
      next = run.end;
    }
    EXPECT_EQ(next, c.count);
  }
}

TEST(ItemRuns, MappedResultsKeepItemOrderAndProgressCountsEveryItem) {
  constexpr std::size_t COUNT = 5000;
  std::atomic<std::size_t> reports{0};
  std::atomic<std::size_t> highest{0};
  const std::vector<std::string> results = map_item_runs(
      COUNT, 7,
      [&](std::size_t finished) {
        reports.fetch_add(1);
        std::size_t seen = highest.load();
        while (finished > seen && !highest.compare_exchange_weak(seen, finished)) {
        }
      },
      [](std::size_t i) { return std::to_string(i * 3); });
  ASSERT_EQ(results.size(), COUNT);
  for (std::size_t i = 0; i < COUNT; ++i)
    ASSERT_EQ(results[i], std::to_string(i * 3)) << i;
  EXPECT_EQ(reports.load(), COUNT);
  EXPECT_EQ(highest.load(), COUNT);
}

TEST(SortOnPool, GivesTheOrderOfOneSortForEveryCutAndMerge) {
  std::mt19937 random(11);
  for (const std::size_t count : {0, 1, 2, 5, 100, 1000, 4097}) {
    // Unique texts, where the order is the one order, and small numbers with many repeats.
    std::vector<std::string> texts;
    std::vector<int> numbers;
    for (std::size_t i = 0; i < count; ++i) {
      texts.push_back("{" + std::to_string(random()) + "-" + std::to_string(i) + "}");
      numbers.push_back(static_cast<int>(random() % 17));
    }
    std::vector<std::string> sortedTexts = texts;
    std::sort(sortedTexts.begin(), sortedTexts.end());
    std::vector<int> sortedNumbers = numbers;
    std::sort(sortedNumbers.begin(), sortedNumbers.end());
    for (const std::size_t workers : {0, 1, 2, 3, 8}) {
      for (const std::size_t minRun : {1, 7, 2048}) {
        SCOPED_TRACE(::testing::Message()
                     << count << " items, " << workers << " workers, runs of " << minRun);
        std::vector<const std::string*> pointers;
        for (const std::string& text : texts)
          pointers.push_back(&text);
        sort_on_pool(pointers, workers, minRun,
                     [](const std::string* a, const std::string* b) { return *a < *b; });
        ASSERT_EQ(pointers.size(), count);
        for (std::size_t i = 0; i < count; ++i)
          ASSERT_EQ(*pointers[i], sortedTexts[i]) << i;
        std::vector<int> cut = numbers;
        sort_on_pool(cut, workers, minRun, std::less<>());
        EXPECT_EQ(cut, sortedNumbers);
      }
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
