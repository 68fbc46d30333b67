#include "fmod/analyze/metadata_readers.h"

#include "mini_project.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace tolvaric::fmod {
namespace {

using mini::Object;

TEST(ReadEventFile, FileWithoutEventObjectYieldsNothing) {
  testing::TempDir dir;
  const auto file = dir / "Metadata/Event/x.xml";
  testing::write_file(file, mini::document({Object{"EventFolder", "{f}"}.prop("name", "x"),
                                            Object{"event", "{lower}"}}));
  CancelFlag cancel{false};
  auto result = read_event_file(file, dir.path(), cancel);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_FALSE(result->has_value());
}

TEST(ReadEventFile, ReadsTheFirstEventAndCountsEveryObject) {
  testing::TempDir dir;
  mini::EventFile e{"{e1}",
                    "Shot",
                    {"{folder-a}", "{folder-b}"},
                    {"{bank1}", "{bank2}"},
                    {{"{a1}", "{a2}"}, {"{a1}"}},
                    {"key_one", "", "key_two"}};
  e.extraObjects = {Object{"Event", "{e2}"}.prop("name", "Second").rel("folder", "{other}")};
  mini::write_event(dir.path(), e);
  testing::set_mtime_ms(dir / "Metadata/Event/{e1}.xml", 1700000000123);
  CancelFlag cancel{false};
  auto result = read_event_file(dir / "Metadata/Event/{e1}.xml", dir.path(), cancel);
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_TRUE(result->has_value());
  const EventFileRecord& r = **result;
  EXPECT_EQ(r.id, "{e1}");
  EXPECT_EQ(r.name, "Shot");
  EXPECT_EQ(r.folderId, "{folder-a}");
  EXPECT_EQ(r.banks, (std::vector<std::string>{"{bank1}", "{bank2}"}));
  EXPECT_EQ(r.directRefs, (std::vector<std::string>{"{a1}", "{a2}", "{a1}"}));
  EXPECT_EQ(r.programmerNames, (std::vector<std::string>{"key_one", "key_two"}));
  EXPECT_EQ(r.programmerSoundCount, 3u);
  std::vector<std::pair<std::string, std::uint64_t>> counts(r.classCounts.begin(),
                                                            r.classCounts.end());
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, std::uint64_t>>{
                        {"Event", 2}, {"SingleSound", 2}, {"ProgrammerSound", 3}}));
  EXPECT_EQ(r.file, "Metadata/Event/{e1}.xml");
  EXPECT_DOUBLE_EQ(r.modifiedMs, 1700000000123.0);
}

TEST(ReadEventFile, EventWithoutFolderHasNoFolderId) {
  testing::TempDir dir;
  mini::write_event(dir.path(), mini::EventFile{"{e}", "", {}, {}, {}, {}});
  CancelFlag cancel{false};
  auto result = read_event_file(dir / "Metadata/Event/{e}.xml", dir.path(), cancel);
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_FALSE((*result)->folderId.has_value());
  EXPECT_EQ((*result)->name, "");
}

TEST(ReadEventFile, MissingFileGivesPathAndSystemText) {
  testing::TempDir dir;
  CancelFlag cancel{false};
  const auto file = dir / "Metadata/Event/gone.xml";
  auto result = read_event_file(file, dir.path(), cancel);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), file.string() + ": No such file or directory");
}

TEST(MetadataItems, CancelledItemsAnswerWithoutReading) {
  testing::TempDir dir;
  CancelFlag cancel{true};
  // None of these files exists: a read would give a file error instead of the cancel text.
  EXPECT_EQ(read_event_file(dir / "a.xml", dir.path(), cancel).error(), "FMOD_CANCELLED");
  EXPECT_EQ(read_metadata_text(dir / "a.xml", cancel).error(), "FMOD_CANCELLED");
  EXPECT_EQ(read_audio_file_asset("{a}", dir.path(), {}, cancel).error(), "FMOD_CANCELLED");
  EXPECT_EQ(read_changed_audio_file("{a}", {}, dir.path(), {}, cancel).error(), "FMOD_CANCELLED");
}

TEST(MetadataItems, MetadataTextKeepsBytesAndReportsPath) {
  testing::TempDir dir;
  CancelFlag cancel{false};
  testing::write_file(dir / "f.xml", "\xEF\xBB\xBFok\r\n\xFF");
  EXPECT_EQ(read_metadata_text(dir / "f.xml", cancel).value(), "\xEF\xBB\xBFok\r\n\xEF\xBF\xBD");
  EXPECT_EQ(read_metadata_text(dir / "g.xml", cancel).error(),
            (dir / "g.xml").string() + ": No such file or directory");
}

TEST(ReadAudioFileAsset, Table) {
  testing::TempDir dir;
  const auto folder = dir / "Metadata/AudioFile";
  mini::write_audio_file(dir.path(), "{ok}", "Sfx\\Boom.WAV");
  mini::write_audio_file(dir.path(), "{missing-asset}", "Sfx/none.wav");
  mini::write_audio_file(dir.path(), "{empty}", "");
  testing::write_file(folder / "{no-object}.xml", mini::document({Object{"Event", "{x}"}}));
  // Reachable only by leaving the folder: an id like this must never be joined into a path.
  mini::write_audio_file(dir.path(), "{outside}", "Sfx/Boom.wav");
  testing::write_file(dir / "Metadata/AudioFile/sub/{deep}.xml",
                      mini::document({Object{"AudioFile", "{deep}"}.prop("assetPath", "x")}));
  const AssetKeySet keys{"sfx/boom.wav"};
  CancelFlag cancel{false};
  struct Case {
    std::string id;
    std::optional<std::string> assetPath;
    bool exists;
  } cases[] = {
      {"{ok}", "Sfx\\Boom.WAV", true},
      {"{missing-asset}", "Sfx/none.wav", false},
      {"{empty}", "", false},
      {"{no-object}", std::nullopt, false},
      {"{absent}", std::nullopt, false},
      {"../AudioFile/{outside}", std::nullopt, false},
      {"sub/{deep}", std::nullopt, false},
      {"sub\\{deep}", std::nullopt, false},
      {"..", std::nullopt, false},
      {".", std::nullopt, false},
      {"C:{ok}", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    auto result = read_audio_file_asset(c.id, folder, keys, cancel);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->has_value(), c.assetPath.has_value());
    if (!c.assetPath) continue;
    EXPECT_EQ((*result)->id, c.id);
    EXPECT_EQ((*result)->assetPath, *c.assetPath);
    EXPECT_EQ((*result)->assetExists, c.exists);
  }
}

TEST(ReadChangedAudioFile, ReusesKnownEntriesAndReadsTheRest) {
  testing::TempDir dir;
  const auto folder = dir / "Metadata/AudioFile";
  mini::write_audio_file(dir.path(), "{read}", "a/B.wav");
  testing::write_file(folder / "{no-object}.xml", mini::document({}));
  const AudioFileAssetMap known{{"{known}", AudioFileAssetEntry{true, "Known.wav"}}};
  const AssetKeySet keys{"a/b.wav"};
  CancelFlag cancel{false};

  auto reused = read_changed_audio_file("{known}", known, folder, keys, cancel);
  ASSERT_TRUE(reused.has_value());
  EXPECT_EQ(*reused, (ChangedAudioFile{"{known}", "Known.wav", true}));

  auto read = read_changed_audio_file("{read}", known, folder, keys, cancel);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, (ChangedAudioFile{"{read}", "a/B.wav", true}));

  auto noObject = read_changed_audio_file("{no-object}", known, folder, keys, cancel);
  ASSERT_TRUE(noObject.has_value());
  EXPECT_EQ(*noObject, (ChangedAudioFile{"{no-object}", "", false}));

  // The bare system text, without the path.
  auto gone = read_changed_audio_file("{gone}", known, folder, keys, cancel);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "No such file or directory");
}

TEST(AssetSetContains, Table) {
  const AssetKeySet keys{"sfx/boom.wav", "ä/ü.wav", "./x.wav"};
  struct Case {
    const char* path;
    bool expected;
  } cases[] = {
      {"Sfx\\Boom.WAV", true},  {"sfx/boom.wav", true},    {"", false},
      {"/sfx/boom.wav", false}, {"./sfx/boom.wav", false}, {"Ä/Ü.WAV", true},
      {"./x.wav", true},        {"sfx//boom.wav", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(asset_set_contains(keys, c.path), c.expected) << c.path;
}

TEST(DirectRefStatus, Table) {
  const AudioFileAssetMap assets{{"{a}", {true, "a.wav"}}, {"{b}", {false, "b.wav"}}};
  const CacheStemSet cache{"{a}", "{b}", "{c}"};
  struct Case {
    const char* id;
    std::string_view expected;
  } cases[] = {
      {"{a}", "metadata_and_asset_file"},
      {"{b}", "metadata_missing_asset_file"},
      {"{c}", "cache_pdc_only"},
      {"{d}", "missing_metadata_and_cache"},
      {"{C}", "missing_metadata_and_cache"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(direct_ref_status(c.id, assets, cache), c.expected) << c.id;
}

// The references once each, in the order first met: what one pass with a set gives.
std::vector<std::string> first_met(const std::vector<EventFileRecord>& records) {
  std::vector<std::string> unique;
  std::set<std::string> seen;
  for (const EventFileRecord& record : records) {
    for (const std::string& ref : record.directRefs) {
      if (seen.insert(ref).second) unique.push_back(ref);
    }
  }
  return unique;
}

EventFileRecord record_with_refs(std::vector<std::string> refs) {
  EventFileRecord record;
  record.directRefs = std::move(refs);
  return record;
}

TEST(UniqueDirectRefs, KeepsTheOrderFirstMetWhateverTheShares) {
  std::mt19937 random(5);
  // Many records drawing from 700 ids, short ids too (kept in the string itself, not on the heap).
  std::vector<EventFileRecord> drawn;
  for (int r = 0; r < 400; ++r) {
    std::vector<std::string> refs;
    const std::size_t count = random() % 12;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned id = random() % 700;
      refs.push_back(id % 3 == 0 ? std::to_string(id)
                                 : "{00000000-0000-0000-0000-" + std::to_string(100000 + id) + "}");
    }
    drawn.push_back(record_with_refs(std::move(refs)));
  }
  const std::vector<std::vector<EventFileRecord>> cases = {
      {},
      {record_with_refs({}), record_with_refs({})},
      {record_with_refs({"{b}", "{a}", "{b}"}), record_with_refs({}),
       record_with_refs({"{c}", "{a}", "{d}", "{c}"})},
      {record_with_refs({"{same}", "{same}", "{same}"})},
      drawn,
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::vector<std::string> expected = first_met(cases[c]);
    for (const std::size_t shards : {0, 1, 2, 3, 8, 16}) {
      EXPECT_EQ(unique_direct_refs(cases[c], shards), expected)
          << "case " << c << ", " << shards << " shares";
    }
  }
  EXPECT_GT(first_met(drawn).size(), 600u);
}

}  // namespace
}  // namespace tolvaric::fmod
