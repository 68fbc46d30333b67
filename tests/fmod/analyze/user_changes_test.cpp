/*
 * Checks how changes in a donor project are told from file dates, first in small calls and then in
 * the whole collect step. The first three tests pass hand-made dates straight to the helpers. The
 * later ones fill a Fixture, whose run() packs its containers with the shared BASELINE and calls
 * collect_user_changes. That call returns lists and counts and also marks the events held in the
 * Fixture, so both have to be checked. Dates put in the containers need no file behind them, while
 * files placed by write() are found on disk.
 */
#include "fmod/analyze/user_changes.h"

#include "mini_project.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

// Milliseconds, held as double like the dates under test. Dates are written relative to BASE, and
// a DAY is far enough from it to count as changed in either direction.
constexpr double BASE = 1700000000000.0;
constexpr double DAY = 86400000.0;
const DateBaseline BASELINE{BASE, 0.9, 1000, 0.0};

// The first names get the later date: asset_dates(10, 3) puts a0.wav to a2.wav a day after BASE
// and a3.wav to a9.wav at BASE.
std::unordered_map<std::string, double> asset_dates(int total, int changed) {
  std::unordered_map<std::string, double> dates;
  for (int i = 0; i < total; ++i) {
    dates["a" + std::to_string(i) + ".wav"] = i < changed ? BASE + DAY : BASE;
  }
  return dates;
}

TEST(ChangedAssetSet, TheTwentyPercentSwitch) {
  // A share of exactly 20% still gives a set: 1 of 5 and 2 of 10 pass, while 2 of 5 (40%) and 3 of
  // 10 (30%) give nullopt. No assets at all gives an empty set, which is not the same answer as
  // nullopt.
  struct Case {
    int total;
    int changed;
    std::optional<std::size_t> expected;
  } cases[] = {
      {0, 0, 0u}, {5, 0, 0u}, {5, 1, 1u}, {5, 2, std::nullopt}, {10, 2, 2u}, {10, 3, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.changed << " of " << c.total);
    auto set = changed_asset_set(BASELINE, asset_dates(c.total, c.changed));
    // Has to end the test on a mismatch, since the size check below reads c.expected whenever set
    // holds a value.
    ASSERT_EQ(set.has_value(), c.expected.has_value());
    if (set) {
      EXPECT_EQ(set->size(), *c.expected);
    }
  }
}

TEST(ChangedEntries, NeedABaseline) {
  std::vector<EventFileRecord> records(2);
  records[0].id = "{old}";
  // One second past BASE still counts as unchanged; the audio file dates below show 2001 ms past
  // it as changed.
  records[0].modifiedMs = BASE + 1000;
  records[1].id = "{new}";
  records[1].modifiedMs = BASE + DAY;
  EXPECT_EQ(changed_event_ids(records, BASELINE), (std::unordered_set<std::string>{"{new}"}));
  // With nothing to compare against, the result is empty rather than every entry.
  EXPECT_TRUE(changed_event_ids(records, std::nullopt).empty());
  // {b} is a day older than the baseline and counts as changed too.
  std::vector<AudioFileDate> dates{{"{b}", BASE - DAY}, {"{a}", BASE}, {"{c}", BASE + 2001}};
  auto changed = changed_audio_file_entries(dates, BASELINE);
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(changed[0].id, "{b}");
  EXPECT_EQ(changed[1].id, "{c}");
  EXPECT_TRUE(changed_audio_file_entries(dates, std::nullopt).empty());
}

TEST(ChangedUnlistedAsset, Rules) {
  // The key is in lower case with a forward slash, so a path spelt with capitals and a backslash
  // has to be folded before the lookup, the non-ASCII Ä included.
  const std::unordered_set<std::string> changed{"sfx/ä.wav"};
  const std::unordered_set<std::string> listed{"{listed}"};
  EXPECT_TRUE(is_changed_unlisted_asset("{x}", {true, "Sfx\\Ä.WAV"}, listed, changed));
  // A false flag rules the asset out although its path matches. The next two calls fail on an id
  // that is already listed and on a path outside the changed set.
  EXPECT_FALSE(is_changed_unlisted_asset("{x}", {false, "Sfx\\Ä.WAV"}, listed, changed));
  EXPECT_FALSE(is_changed_unlisted_asset("{listed}", {true, "sfx/ä.wav"}, listed, changed));
  EXPECT_FALSE(is_changed_unlisted_asset("{x}", {true, "sfx/other.wav"}, listed, changed));
}

// A donor project whose files the tests date one by one.
struct Fixture {
  testing::TempDir dir;
  std::vector<EventFileRecord> records;
  std::vector<AudioFileDate> audioFileDates;
  std::unordered_map<std::string, double> assetDates;
  AudioFileAssetMap audioFileAssets;
  AssetKeySet assetKeys;
  AudioTableKeyIndex keyIndex;
  EventRecordMap events;
  CancelFlag cancel{false};

  // The time is set last because writing the file would stamp it with the current time.
  void write(const std::string& relative, double time) {
    testing::write_file(dir / relative, mini::document({}));
    testing::set_mtime_ms(dir / relative, static_cast<std::int64_t>(time));
  }

  // Fills two views of one event: a dated record in the list and an event under its path. Two
  // calls with one id and different paths leave two records and two events.
  void event(const std::string& id, const std::string& path, double time) {
    EventFileRecord record;
    record.id = id;
    record.modifiedMs = time;
    records.push_back(record);
    EventRecord event;
    event.id = id;
    event.path = path;
    events[path] = event;
  }

  // The events go in apart from the inputs because the step writes its marks into them.
  std::expected<UserChanges, std::string> run() {
    UserChangeInputs inputs{BASELINE,  records,  audioFileDates, assetDates, audioFileAssets,
                            assetKeys, keyIndex, dir.path(),     cancel};
    return collect_user_changes(inputs, events);
  }
};

TEST(CollectUserChanges, EventsAudioFilesAndAssets) {
  Fixture f;
  f.event("{e-old}", "A/Old", BASE);
  f.event("{e-new}", "A/New", BASE + DAY);
  // Two files with one event id: both paths are marked.
  f.event("{e-new}", "B/Copy", BASE);
  // A changed entry has its metadata file read, so {af-changed} needs one on disk. {af-same} has
  // none and the run still succeeds.
  mini::write_audio_file(f.dir.path(), "{af-changed}", "sfx/changed.wav");
  f.audioFileDates = {{"{af-changed}", BASE + DAY}, {"{af-same}", BASE}};
  f.assetKeys = {"sfx/changed.wav", "sfx/replaced.wav", "sfx/same.wav"};
  // The fillers keep the changed share low: 2 of 13 assets is about 15%. Without them it would be
  // 2 of 3, and asset dates would be switched off.
  for (int i = 0; i < 10; ++i)
    f.assetDates["filler" + std::to_string(i) + ".wav"] = BASE;
  f.assetDates["sfx/changed.wav"] = BASE + DAY;
  f.assetDates["sfx/replaced.wav"] = BASE + DAY;
  f.assetDates["sfx/same.wav"] = BASE;
  // Both replaced ids lead to one asset once case and slashes are folded, and each is reported
  // with its own spelling of the path. {gone-asset} names that asset too, but its false flag drops
  // it.
  f.audioFileAssets = {
      {"{af-changed}", {true, "sfx/changed.wav"}},  {"{z-replaced}", {true, "Sfx\\Replaced.wav"}},
      {"{b-replaced}", {true, "sfx/replaced.wav"}}, {"{gone-asset}", {false, "sfx/replaced.wav"}},
      {"{same}", {true, "sfx/same.wav"}},
  };
  auto changes = f.run();
  ASSERT_TRUE(changes.has_value()) << changes.error();
  EXPECT_EQ(changes->events, 1u);
  EXPECT_EQ(f.events.at("A/New").changedSinceBaseline, true);
  EXPECT_EQ(f.events.at("B/Copy").changedSinceBaseline, true);
  // An unchanged event keeps the field unset, not false.
  EXPECT_FALSE(f.events.at("A/Old").changedSinceBaseline.has_value());
  // The changed metadata file first, then the replaced assets by id; a listed file is not
  // repeated though its asset changed too.
  EXPECT_EQ(changes->audioFiles, (std::vector<ChangedAudioFile>{
                                     {"{af-changed}", "sfx/changed.wav", true},
                                     {"{b-replaced}", "sfx/replaced.wav", true},
                                     {"{z-replaced}", "Sfx\\Replaced.wav", true},
                                 }));
  EXPECT_TRUE(changes->assetDatesKnown);
}

TEST(CollectUserChanges, TooManyChangedAssetsSwitchAssetDatesOff) {
  Fixture f;
  // 3 of 10 is 30%, over the limit. a0.wav is among the changed ones and is named by both an audio
  // file and a table entry, so only the switch keeps the lists below empty. The step itself still
  // succeeds.
  f.assetDates = asset_dates(10, 3);
  f.assetKeys = {"a0.wav"};
  f.audioFileAssets = {{"{x}", {true, "a0.wav"}}};
  f.keyIndex["k"] = {AudioTableKeyEntry{"{t}", "VO", "{b}", "Assets/a0.wav", "Assets"}};
  auto changes = f.run();
  ASSERT_TRUE(changes.has_value());
  EXPECT_FALSE(changes->assetDatesKnown);
  EXPECT_TRUE(changes->audioFiles.empty());
  EXPECT_TRUE(changes->tableFiles.empty());
}

TEST(CollectUserChanges, TableFilesUnderAssetsOnlySortedByFileThenBank) {
  Fixture f;
  f.assetDates = asset_dates(10, 2);  // a0.wav and a1.wav changed
  f.assetDates["vo/ä.wav"] = BASE + DAY;
  // Ten more unchanged assets make it 3 of 21, about 14%; 3 of 11 would be 27% and leave no table
  // files to check.
  for (int i = 10; i < 20; ++i)
    f.assetDates["b" + std::to_string(i)] = BASE;
  auto entry = [](std::string table, std::string bankId, std::string file) {
    return AudioTableKeyEntry{std::move(table), "Bank", std::move(bankId), std::move(file), "src"};
  };
  // The Assets folder is matched without regard to case, so ASSETS/a1.wav finds the changed
  // a1.wav. Audio/a0.wav and Asset/a0.wav lie outside it and are left out, though a0.wav changed.
  f.keyIndex["k1"] = {entry("{t2}", "{b2}", "ASSETS/a1.wav"),
                      entry("{t1}", "{b1}", "Audio/a0.wav")};
  f.keyIndex["k0"] = {entry("{t1}", "{b9}", "Assets/a0.wav"),
                      entry("{t1}", "{b1}", "Assets/a0.wav"), entry("{t1}", "{b1}", "Assets/b10"),
                      entry("{t1}", "{b1}", "Assets/VO/Ä.wav"),
                      entry("{t1}", "{b1}", "Asset/a0.wav")};
  auto changes = f.run();
  ASSERT_TRUE(changes.has_value());
  std::vector<std::tuple<std::string, std::string, std::string>> got;
  for (const auto& t : changes->tableFiles)
    got.emplace_back(t.key, t.file, t.bankId);
  // Files sort by their bytes as spelt: S before s puts ASSETS first, and V before a puts VO ahead
  // of a0.wav. The key does not lead the order, as k1 precedes k0. Equal files go by bank, so {b1}
  // precedes {b9} although it was entered later.
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, std::string>>{
                     {"k1", "ASSETS/a1.wav", "{b2}"},
                     {"k0", "Assets/VO/Ä.wav", "{b1}"},
                     {"k0", "Assets/a0.wav", "{b1}"},
                     {"k0", "Assets/a0.wav", "{b9}"},
                 }));
}

TEST(CollectUserChanges, OtherMetadataAndObjects) {
  Fixture f;
  f.write("Metadata/Bank/{bank}.xml", BASE + DAY);
  f.write("Metadata/Bank/{same}.xml", BASE);
  f.write("Metadata/Event/{e}.xml", BASE + DAY);
  f.write("Metadata/VCA/{v1}.xml", BASE - DAY);
  f.write("Metadata/VCA/{v2}.xml", BASE + DAY);
  f.write("Metadata/Group/{g}.txt", BASE + DAY);
  f.write("Metadata/SnapshotGroup/{s}.xml", BASE + DAY);
  f.write("Metadata/Mixer.xml", BASE + DAY);
  f.write("Metadata/Workspace.xml", BASE + DAY);
  auto changes = f.run();
  ASSERT_TRUE(changes.has_value()) << changes.error();
  std::vector<std::pair<std::string, std::uint64_t>> other(changes->otherMetadata.begin(),
                                                           changes->otherMetadata.end());
  // The counts are per folder. {v1} is older than the baseline and still counts, while the
  // snapshot group and the mixer appear only among the objects below.
  EXPECT_EQ(other, (std::vector<std::pair<std::string, std::uint64_t>>{{"Bank", 1}, {"VCA", 2}}));
  std::vector<std::string> objects;
  for (const auto& o : changes->objects)
    objects.push_back(o.relativePath);
  EXPECT_EQ(objects, (std::vector<std::string>{"Metadata/Bank/{bank}.xml", "Metadata/Mixer.xml",
                                               "Metadata/SnapshotGroup/{s}.xml",
                                               "Metadata/VCA/{v1}.xml", "Metadata/VCA/{v2}.xml"}));
  // The changed event file on disk adds nothing here, because no event record was given.
  EXPECT_EQ(changes->events, 0u);
}

TEST(CollectUserChanges, FailuresEndTheStep) {
  Fixture f;
  // No metadata file exists for this changed id, and that one failed read ends the whole step with
  // the bare system message.
  f.audioFileDates = {{"{unreadable}", BASE + DAY}};
  auto missing = f.run();
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");

  Fixture g;
  // Set before the run, so the step returns the cancel code instead of a partial result.
  g.cancel = true;
  g.write("Metadata/Mixer.xml", BASE);
  auto cancelled = g.run();
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "FMOD_CANCELLED");
}

}  // namespace
}  // namespace tolvaric::fmod
