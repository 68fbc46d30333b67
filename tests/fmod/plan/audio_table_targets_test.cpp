/*
 * Checks which AudioTables of a target project receive an audio key, and the path where the
 * donor's file would land. Folder and bank names are first reduced to comparable keys, tables are
 * matched on those keys, and the key lookup falls back from one kind of match to the next. Records
 * are built in memory, so whether a source folder exists is just a flag on the record.
 */
#include "fmod/plan/audio_table_targets.h"

#include <gtest/gtest.h>

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::audio_table_targets_tests {
namespace {

AudioTableRecord table(std::string id, std::string folder, bool exists, std::string bank) {
  // The members are initialised left to right, so the bank id is built from id before id is moved
  // from. For id {1} it becomes {b-{1}}.
  return AudioTableRecord{
      std::move(bank), "{b-" + id + "}", std::move(id), "", std::move(folder), exists, 0};
}

TEST(AudioTableDestination, TheTargetsOwnFileElseFolderKeyAndExtension) {
  struct Case {
    std::optional<std::string> file;
    const char* folder;
    const char* key;
    const char* donor;
    const char* expected;
  };
  // Row by row: a target's own file wins over the donor's extension and only has its slashes
  // turned; a trailing slash on the folder goes and .WAV keeps its case; .wav alone is a name
  // without an extension; a leading slash goes and a.b.ogg gives only .ogg; noext adds nothing.
  const Case cases[] = {
      {"Assets\\VO\\hello.ogg", "Assets/VO", "hello", "x/hello.wav", "Assets/VO/hello.ogg"},
      {std::nullopt, "Assets\\Voice\\", "hello", "Voice/en/hello.WAV", "Assets/Voice/hello.WAV"},
      {std::nullopt, "Assets/Voice", "hello", "Voice/.wav", "Assets/Voice/hello"},
      {std::nullopt, "/Assets/Voice", "sub\\hello", "a.b.ogg", "Assets/Voice/sub/hello.ogg"},
      {std::nullopt, "Assets/Voice", "hello", "noext", "Assets/Voice/hello"},
  };
  for (const auto& c : cases) {
    const AudioTableTarget target{"{t}", "b", "{b}", c.folder, c.file};
    EXPECT_EQ(audio_table_destination_path(target, c.key, c.donor), c.expected) << c.donor;
  }
}

TEST(AudioTableTargets, KeysFromFoldersAndBanks) {
  EXPECT_EQ(source_folder_key("Assets\\VO\\Ru"), "vo/ru");
  EXPECT_EQ(source_folder_key("vo/ru"), "vo/ru");
  EXPECT_EQ(bank_name_key("  Voice \t"), "voice");
  // {1} fits by folder and {3} by bank. {4} fits both ways but its folder does not exist, and {5}
  // has the right bank but no folder, so neither is kept.
  const std::vector<AudioTableRecord> records = {
      table("{1}", "vo/ru", true, "Other"), table("{2}", "Assets/VO", true, "Other"),
      table("{3}", "Assets/X", true, " Voice "), table("{4}", "vo/ru", false, "Voice"),
      table("{5}", "", true, "Voice")};
  auto ids = [](const std::vector<const AudioTableRecord*>& kept) {
    std::vector<std::string> out;
    for (const auto* r : kept)
      out.push_back(r->id);
    return out;
  };
  EXPECT_EQ(ids(filter_records_matching_sets(records, {"vo/ru"}, {"voice"})),
            (std::vector<std::string>{"{1}", "{3}"}));
  // Empty sets match nothing, rather than letting every record through.
  EXPECT_TRUE(filter_records_matching_sets(records, {}, {}).empty());
  EXPECT_EQ(ids(records_with_both_keys(records)), (std::vector<std::string>{"{1}", "{2}", "{3}"}));
  std::unordered_set<std::string> dir_keys;
  // The path assets/ leaves an empty key once its prefix is gone, and an empty key must not be
  // inserted.
  insert_entry_dir_keys({AudioTableKeyEntry{"{t}", "b", "{b}", "f", "Assets/VO/Ru"},
                         AudioTableKeyEntry{"{t}", "b", "{b}", "f", "assets/"}},
                        dir_keys);
  EXPECT_EQ(dir_keys, (std::unordered_set<std::string>{"vo/ru"}));
}

TEST(AudioTableTargets, ChangedTableFilesMatchByFolderThenByBank) {
  ProjectInventory target;
  target.audioTables = {
      table("{ru}", "vo/ru", false, "Voice"), table("{vo}", "Assets/VO", true, "Voice"),
      table("{x}", "Assets/X", true, " voice"), table("{y}", "Assets/Y", false, "Voice")};
  target.audioTableKeyIndex["hello"] = {
      AudioTableKeyEntry{"{vo}", "Voice", "{b-vo}", "Assets/VO/hello.wav", "Assets/VO"},
      AudioTableKeyEntry{"{ru}", "Voice", "{b-ru}", "vo/ru/hello.ogg", "vo/ru"}};
  // By folder (a table that does not exist on disk still matches by folder).
  auto by_folder = matching_audio_tables(target, {"hello", "f", "Assets\\VO\\Ru", "Voice", "{b}"});
  ASSERT_EQ(by_folder.size(), 1u);
  EXPECT_EQ(by_folder[0].audioTableId, "{ru}");
  EXPECT_EQ(by_folder[0].file, "vo/ru/hello.ogg");
  // No folder matches: usable tables of the same bank name.
  auto by_bank = matching_audio_tables(target, {"hello", "f", "Assets/Old", " VOICE ", "{b}"});
  // {ru} and {y} share the bank name but do not exist, so the bank match leaves them out. {x} has
  // no index entry for hello, hence no file.
  ASSERT_EQ(by_bank.size(), 2u);
  EXPECT_EQ(by_bank[0].audioTableId, "{vo}");
  EXPECT_EQ(by_bank[0].file, "Assets/VO/hello.wav");
  EXPECT_EQ(by_bank[1].audioTableId, "{x}");
  EXPECT_EQ(by_bank[1].file, std::nullopt);
  // A blank bank name gives an empty key, which must not match a table.
  EXPECT_TRUE(matching_audio_tables(target, {"hello", "f", "Assets/Old", " ", "{b}"}).empty());
}

TEST(AudioTableTargets, KeyTargetsChain) {
  ProjectInventory target;
  ProjectInventory donor;
  target.audioTables = {table("{a}", "Assets/A", true, "A"), table("{ru}", "vo/ru", true, "Voice")};
  target.audioTableKeyIndex["both"] = {
      AudioTableKeyEntry{"{a}", "A", "{b-a}", "Assets/A/both.wav", "Assets/A"},
      AudioTableKeyEntry{"{ru}", "Voice", "{b-ru}", "vo/ru/both.wav", "vo/ru"}};
  donor.audioTableKeyIndex["old"] = {
      AudioTableKeyEntry{"{d}", "x", "{x}", "Assets/VO/Ru/old.wav", "Assets/VO/Ru"}};
  const auto own = key_targets(target, donor, "both");
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[1].file, "vo/ru/both.wav");
  // The target has no entry for old, so the donor's entry supplies the folder: Assets/VO/Ru
  // becomes vo/ru and finds {ru}.
  const auto matched = key_targets(target, donor, "old");
  ASSERT_EQ(matched.size(), 1u);
  EXPECT_EQ(matched[0].audioTableId, "{ru}");
  EXPECT_EQ(matched[0].file, std::nullopt);
  // Two usable tables and nothing in common: no target.
  EXPECT_TRUE(key_targets(target, donor, "unknown").empty());
  // With {a} gone one usable table is left, and it takes even an unknown key. This must follow the
  // check above, which needs both tables usable.
  target.audioTables[0].sourceExists = false;
  const auto only = key_targets(target, donor, "unknown");
  ASSERT_EQ(only.size(), 1u);
  EXPECT_EQ(only[0].audioTableId, "{ru}");
}

}  // namespace
}  // namespace tolvaric::fmod::audio_table_targets_tests
