/*
 * Checks how one event found in both a target and a donor inventory is compared, from the final
 * decision down to the helpers behind it. Tables of cases feed parameterised tests, which build
 * two fresh inventories, add an event under the same path to both and call compare_common_event.
 * Separate tables cover the strategy and risk decision, the list of risk reasons, the programmer
 * key counts and the grading of direct audio references. Plain tests at the end cover bank
 * signatures and the count of sound classes. The case structs are filled by position, so their
 * field order must match the rows.
 */
#include "fmod/compare/event_comparison.h"

#include "inventory_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

using compare_test::add_event;
using compare_test::Counts;
using compare_test::key_entry;
using compare_test::make_event;

// Used for the event on both sides, because the comparison is asked for by one path and needs that
// path in both inventories.
const char* const PATH = "Weapons/Shot";

// One row of input and expected outcome for the decision. The target side comes first, then the
// donor side, then the three results.
struct DecisionCase {
  const char* name;
  Counts targetClasses;
  // Counts of audio references by status, kept apart from the class counts above. A row can
  // therefore have a SingleSound without any reference, as
  // donor_single_without_refs_is_not_complete does for the donor.
  Counts targetHealth;
  std::vector<std::string> targetKeys;
  // When false, the target's keys are named by the event but not found in the target's audio
  // tables. That turns the risk of an AudioTable row from Low to Medium.
  bool keysInTargetTables;
  Counts donorClasses;
  Counts donorHealth;
  ComparisonStrategy strategy;
  ComparisonRisk risk;
  std::string_view reason;
};

// Each row of the decision table, and the rows that a later row must not shadow.
const DecisionCase DECISION_CASES[] = {
    {"programmer_with_keys_served",
     {{"ProgrammerSound", 1}},
     {},
     {"vo/line_01"},
     true,
     {},
     {},
     ComparisonStrategy::AudioTable,
     ComparisonRisk::Low,
     REASON_AUDIO_TABLE},
    {"programmer_with_keys_missing",
     {{"ProgrammerSound", 2}},
     {},
     {"vo/line_01"},
     false,
     {},
     {},
     ComparisonStrategy::AudioTable,
     ComparisonRisk::Medium,
     REASON_AUDIO_TABLE},
    {"programmer_and_single_takes_programmer_row",
     {{"ProgrammerSound", 1}, {"SingleSound", 2}},
     {{"metadata_and_asset_file", 2}},
     {"k"},
     true,
     {{"SingleSound", 2}},
     {{"metadata_and_asset_file", 2}},
     ComparisonStrategy::AudioTable,
     ComparisonRisk::Low,
     REASON_AUDIO_TABLE},
    {"programmer_without_names_whatever_direct_audio",
     {{"ProgrammerSound", 1}, {"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     {},
     false,
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     ComparisonStrategy::ProgrammerNoKeys,
     ComparisonRisk::Medium,
     REASON_PROGRAMMER_NO_KEYS},
    {"both_single_donor_complete",
     {{"SingleSound", 1}},
     {{"missing_metadata_and_cache", 1}},
     {},
     false,
     {{"SingleSound", 2}},
     {{"metadata_and_asset_file", 2}},
     ComparisonStrategy::DirectCompare,
     ComparisonRisk::Medium,
     REASON_DIRECT_COMPARE},
    {"donor_misses_more_than_target",
     {{"SingleSound", 2}},
     {{"missing_metadata_and_cache", 2}},
     {},
     false,
     {{"SingleSound", 3}},
     {{"missing_metadata_and_cache", 3}},
     ComparisonStrategy::DonorIncomplete,
     ComparisonRisk::High,
     REASON_DONOR_INCOMPLETE},
    {"donor_misses_as_much_as_target",
     {{"SingleSound", 2}},
     {{"missing_metadata_and_cache", 2}},
     {},
     false,
     {{"SingleSound", 2}},
     {{"cache_pdc_only", 1}, {"metadata_missing_asset_file", 1}},
     ComparisonStrategy::DonorIncomplete,
     ComparisonRisk::Low,
     REASON_SHARED_MISSING},
    {"donor_single_without_refs_is_not_complete",
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     {},
     false,
     {{"SingleSound", 1}},
     {},
     ComparisonStrategy::DonorIncomplete,
     ComparisonRisk::Low,
     REASON_SHARED_MISSING},
    {"target_single_donor_none",
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     {},
     false,
     {{"MultiSound", 1}},
     {},
     ComparisonStrategy::NoDonorDirect,
     ComparisonRisk::Low,
     REASON_NO_DONOR_DIRECT},
    {"empty_target_donor_single_complete",
     {},
     {},
     {},
     false,
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     ComparisonStrategy::ManualTransplant,
     ComparisonRisk::High,
     REASON_EMPTY_TARGET},
    {"empty_target_donor_single_incomplete",
     {},
     {},
     {},
     false,
     {{"SingleSound", 1}},
     {{"metadata_missing_asset_file", 1}},
     ComparisonStrategy::ManualReview,
     ComparisonRisk::High,
     REASON_EMPTY_TARGET},
    {"empty_target_donor_multi_only",
     {},
     {},
     {},
     false,
     {{"MultiSound", 1}},
     {},
     ComparisonStrategy::ManualReview,
     ComparisonRisk::High,
     REASON_EMPTY_TARGET},
    {"both_empty",
     {},
     {},
     {},
     false,
     {},
     {},
     ComparisonStrategy::PreserveTarget,
     ComparisonRisk::Low,
     REASON_PRESERVE_TARGET},
    {"target_multi_only_is_not_empty",
     {{"MultiSound", 1}},
     {},
     {},
     false,
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     ComparisonStrategy::PreserveTarget,
     ComparisonRisk::Low,
     REASON_PRESERVE_TARGET},
    {"zero_counts_are_absent_classes",
     {{"ProgrammerSound", 0}, {"SingleSound", 0}},
     {},
     {"k"},
     true,
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     ComparisonStrategy::ManualTransplant,
     ComparisonRisk::High,
     REASON_EMPTY_TARGET},
};

// The rows fix which condition wins. A ProgrammerSound with names gives AudioTable even when both
// sides also have complete SingleSounds. If both sides have SingleSound, a complete donor gives
// DirectCompare although the target's own reference is missing. An incomplete donor gives
// DonorIncomplete: 3 missing against the target's 2 is High, while 2 faulty references against 2
// is Low with REASON_SHARED_MISSING. A class with count 0 is treated as absent, so programmer keys
// beside ProgrammerSound 0 don't lead to AudioTable.
class DecisionRows : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(DecisionRows, GiveStrategyRiskAndReason) {
  const DecisionCase& c = GetParam();
  ProjectInventory target;
  ProjectInventory donor;
  // Kept as a local because the last check needs the target event by itself, without either
  // inventory.
  EventRecord t = make_event(PATH, c.targetClasses, c.targetHealth);
  t.programmerNames = c.targetKeys;
  if (c.keysInTargetTables) {
    for (const std::string& key : c.targetKeys) {
      // One entry is enough for the key to count as found; the bank, table and directory names
      // don't matter to these rows.
      target.audioTableKeyIndex[key].push_back(key_entry("bank", "table", "Audio/VO"));
    }
  }
  add_event(target, t);
  add_event(donor, make_event(PATH, c.donorClasses, c.donorHealth));

  // Both inventories have to be complete by now, since the key lookups read the target's index as
  // it stands at this call.
  const EventComparison result = compare_common_event(target, donor, PATH);
  EXPECT_EQ(result.strategy, c.strategy);
  EXPECT_EQ(result.risk, c.risk);
  EXPECT_EQ(result.reason, c.reason);
  EXPECT_EQ(result.path, PATH);
  // The plan picks its audio-table events by the target's side alone; on every row that shortcut
  // must agree with the full comparison.
  EXPECT_EQ(is_audio_table_candidate(t), c.strategy == ComparisonStrategy::AudioTable);
}

// The row's name becomes part of the test name, so it must be unique within the table and use
// letters, digits and underscores only, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Comparison, DecisionRows, ::testing::ValuesIn(DECISION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// One row of differences between the two sides, with the reasons they should give. It has no field
// for the target's references, because no row here varies them.
struct RiskCase {
  const char* name;
  std::string targetId;
  std::string donorId;
  std::vector<std::string> targetBanks;
  std::vector<std::string> donorBanks;
  Counts targetClasses;
  Counts donorClasses;
  Counts donorHealth;
  std::vector<std::string> targetKeys;
  // The expected codes in the order they must be listed; an empty list means that no difference
  // was found.
  std::vector<std::string> reasons;
};

// The first row gives no reason and the last gives six at once; those between vary one thing at a
// time. Ids are compared exactly, so "{abc}" and "{ABC}" count as different. Banks are compared
// without regard to order, so b, a equals a, b. One SingleSound against two is enough for a
// different sound signature. The last row is also the one that fixes the order of all six codes.
const RiskCase RISK_CASES[] = {
    {"identical",
     "{a}",
     "{a}",
     {"Master"},
     {"Master"},
     {{"SingleSound", 1}},
     {{"SingleSound", 1}},
     {{"metadata_and_asset_file", 1}},
     {},
     {}},
    {"guid_differs", "{a}", "{b}", {}, {}, {}, {}, {}, {}, {"common_path_different_guid"}},
    {"guid_differs_in_letter_case_only",
     "{abc}",
     "{ABC}",
     {},
     {},
     {},
     {},
     {},
     {},
     {"common_path_different_guid"}},
    {"bank_order_does_not_matter", "{a}", "{a}", {"b", "a"}, {"a", "b"}, {}, {}, {}, {}, {}},
    {"bank_membership_differs",
     "{a}",
     "{a}",
     {"a"},
     {"a", "b"},
     {},
     {},
     {},
     {},
     {"bank_membership_differs"}},
    {"sound_signature_differs",
     "{a}",
     "{a}",
     {},
     {},
     {{"SingleSound", 1}},
     {{"SingleSound", 2}},
     {},
     {},
     {"sound_signature_differs"}},
    {"donor_cache_only",
     "{a}",
     "{a}",
     {},
     {},
     {},
     {},
     {{"cache_pdc_only", 1}},
     {},
     {"donor_direct_refs_cache_only"}},
    {"target_key_missing",
     "{a}",
     "{a}",
     {},
     {},
     {{"ProgrammerSound", 1}},
     {{"ProgrammerSound", 1}},
     {},
     {"missing_key"},
     {"target_programmer_keys_missing_from_audio_tables"}},
    {"all_six_in_table_order",
     "{a}",
     "{b}",
     {"x"},
     {"y"},
     {{"ProgrammerSound", 1}},
     {{"SingleSound", 3}},
     {{"cache_pdc_only", 1}, {"missing_metadata_and_cache", 1}, {"metadata_and_asset_file", 1}},
     {"missing_key"},
     {"common_path_different_guid", "bank_membership_differs", "sound_signature_differs",
      "donor_direct_refs_missing_metadata_and_cache", "donor_direct_refs_cache_only",
      "target_programmer_keys_missing_from_audio_tables"}},
};

class RiskReasons : public ::testing::TestWithParam<RiskCase> {};

TEST_P(RiskReasons, AreListedInFixedOrder) {
  const RiskCase& c = GetParam();
  ProjectInventory target;
  ProjectInventory donor;
  EventRecord t = make_event(PATH, c.targetClasses);
  t.id = c.targetId;
  t.bankNames = c.targetBanks;
  // These names are never put into the target's audio table index, so a row that lists one expects
  // the missing-keys reason.
  t.programmerNames = c.targetKeys;
  EventRecord d = make_event(PATH, c.donorClasses, c.donorHealth);
  d.id = c.donorId;
  d.bankNames = c.donorBanks;
  add_event(target, t);
  add_event(donor, d);

  const EventComparison result = compare_common_event(target, donor, PATH);
  // Comparing the vectors means that an extra, repeated or misplaced reason fails too, not just a
  // missing one.
  EXPECT_EQ(result.riskReasons, c.reasons);
  EXPECT_EQ(result.sameGuid, c.targetId == c.donorId);
}

INSTANTIATE_TEST_SUITE_P(Comparison, RiskReasons, ::testing::ValuesIn(RISK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// This plain test can share the name of the fixture above because the parameterised cases run
// under "Comparison/RiskReasons", which is a different suite to GoogleTest.
TEST(RiskReasons, DoNotEnterTheDecision) {
  // Two events without sound stay "preserve_target" however much else differs.
  ProjectInventory target;
  ProjectInventory donor;
  EventRecord t = make_event(PATH);
  t.id = "{1}";
  // The donor gets no bank, so the bank signatures are "A" and an empty string. With the different
  // ids this makes the two reasons expected below.
  t.bankNames = {"A"};
  EventRecord d = make_event(PATH);
  d.id = "{2}";
  add_event(target, t);
  add_event(donor, d);
  const EventComparison result = compare_common_event(target, donor, PATH);
  EXPECT_EQ(result.riskReasons.size(), 2u);
  EXPECT_EQ(result.strategy, ComparisonStrategy::PreserveTarget);
  EXPECT_EQ(result.risk, ComparisonRisk::Low);
}

// One row of key lookups. The two donor lists are kept apart because a key may match there in
// full, by its last path part, or both ways.
struct KeyCase {
  const char* name;
  std::vector<std::string> keys;
  // Lists of entries by key, so that a row can hold a key with no entries at all, which must count
  // the same as an absent key.
  std::vector<std::pair<std::string, std::vector<AudioTableKeyEntry>>> targetIndex;
  std::vector<std::string> donorKeys;
  std::vector<std::string> donorBasenames;
  // In order: donor matches by basename, exact donor matches, keys missing from the target, keys
  // in several target tables, total names.
  ProgrammerKeyStats expected;
};

// The counts are independent of each other: "vo/a" held only by the donor's tables gives {0, 1, 1,
// 0, 1}, an exact match that is still missing in the target. The basename is what follows the last
// slash or backslash, so both "sfx\guns\shot_01" and "sfx/guns\shot_01" look up "shot_01", and
// "sfx/" looks up an empty name. Letter case and extension stay as they are. Names are not
// deduplicated: "k" twice, with two tables and both donor matches, gives {2, 2, 0, 2, 2}.
const KeyCase KEY_CASES[] = {
    {"absent_key_is_missing", {"k"}, {}, {}, {}, {0, 0, 1, 0, 1}},
    {"key_without_entries_is_missing", {"k"}, {{"k", {}}}, {}, {}, {0, 0, 1, 0, 1}},
    {"one_entry_is_neither", {"k"}, {{"k", {key_entry("b", "t", "s")}}}, {}, {}, {0, 0, 0, 0, 1}},
    {"two_entries_one_table_is_not_multi",
     {"k"},
     {{"k", {key_entry("b", "t", "s", "k.wav"), key_entry("b", "t", "s", "k.ogg")}}},
     {},
     {},
     {0, 0, 0, 0, 1}},
    {"two_tables_is_multi",
     {"k"},
     {{"k", {key_entry("b", "t1", "s"), key_entry("b", "t2", "s")}}},
     {},
     {},
     {0, 0, 0, 1, 1}},
    {"other_source_directory_is_another_table",
     {"k"},
     {{"k", {key_entry("b", "t", "s1"), key_entry("b", "t", "s2")}}},
     {},
     {},
     {0, 0, 0, 1, 1}},
    {"three_entries_two_identical_is_not_multi",
     {"k"},
     {{"k", {key_entry("b", "t1", "s"), key_entry("b", "t1", "s"), key_entry("b", "t2", "s")}}},
     {},
     {},
     {0, 0, 0, 0, 1}},
    {"exact_donor_match_also_for_missing_target_key", {"vo/a"}, {}, {"vo/a"}, {}, {0, 1, 1, 0, 1}},
    {"exact_lookup_keeps_letter_case", {"vo/A"}, {}, {"vo/a"}, {"a"}, {0, 0, 1, 0, 1}},
    {"backslash_key_matched_by_basename",
     {"sfx\\guns\\shot_01"},
     {},
     {},
     {"shot_01"},
     {1, 0, 1, 0, 1}},
    {"mixed_separators", {"sfx/guns\\shot_01"}, {}, {}, {"shot_01"}, {1, 0, 1, 0, 1}},
    {"trailing_slash_looks_up_empty_basename", {"sfx/"}, {}, {}, {""}, {1, 0, 1, 0, 1}},
    {"key_without_folder_is_its_own_basename", {"shot"}, {}, {}, {"shot"}, {1, 0, 1, 0, 1}},
    {"basename_is_not_case_folded_nor_cut",
     {"Shot.wav"},
     {},
     {},
     {"shot", "Shot"},
     {0, 0, 1, 0, 1}},
    {"repeated_name_counts_each_time",
     {"k", "k"},
     {{"k", {key_entry("b", "t1", "s"), key_entry("b", "t2", "s")}}},
     {"k"},
     {"k"},
     {2, 2, 0, 2, 2}},
};

// For the multi-table count, a table is told apart by its source directory as well as its name,
// while the file name plays no part: k.wav and k.ogg in one table give 0, but s1 and s2 give 1.
// Three entries of which two are identical are expected to give 0.
class ProgrammerKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ProgrammerKeys, AreCountedAgainstBothIndexes) {
  const KeyCase& c = GetParam();
  ProjectInventory target;
  ProjectInventory donor;
  // The ProgrammerSound, together with the names, puts these events on the AudioTable row of the
  // decision, where the risk depends on the missing keys.
  EventRecord t = make_event(PATH, {{"ProgrammerSound", 1}});
  t.programmerNames = c.keys;
  for (const auto& [key, entries] : c.targetIndex)
    target.audioTableKeyIndex[key] = entries;
  // The donor's key index takes the full key and its file index takes the bare basename, so a row
  // can make one lookup succeed and the other fail.
  for (const std::string& key : c.donorKeys) {
    donor.audioTableKeyIndex[key].push_back(key_entry("db", "dt", "ds"));
  }
  for (const std::string& base : c.donorBasenames) {
    donor.assetFileIndexByBasename[base].push_back({".wav", "x/" + base + ".wav"});
  }
  add_event(target, t);
  add_event(donor, make_event(PATH));

  const EventComparison result = compare_common_event(target, donor, PATH);
  EXPECT_EQ(result.programmerKeys, c.expected);
  // Donor matches don't lower the risk: a key missing from the target gives Medium even when the
  // donor has it under its exact name.
  EXPECT_EQ(result.risk,
            c.expected.targetMissingKeys > 0 ? ComparisonRisk::Medium : ComparisonRisk::Low);
}

INSTANTIATE_TEST_SUITE_P(Comparison, ProgrammerKeys, ::testing::ValuesIn(KEY_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Both donor indexes hold the right key with an empty list behind it. A lookup that tested only
// whether the key exists would count 1 for each kind of match, where 0 is expected.
TEST(ProgrammerKeys, DonorIndexEntriesMustBePresent) {
  ProjectInventory target;
  ProjectInventory donor;
  EventRecord t = make_event(PATH, {{"ProgrammerSound", 1}});
  t.programmerNames = {"vo/a"};
  donor.audioTableKeyIndex["vo/a"] = {};
  donor.assetFileIndexByBasename["a"] = {};
  add_event(target, t);
  add_event(donor, make_event(PATH));
  const ProgrammerKeyStats stats = compare_common_event(target, donor, PATH).programmerKeys;
  EXPECT_EQ(stats.exactDonorAssetMatches, 0u);
  EXPECT_EQ(stats.basenameDonorAssetMatches, 0u);
}

struct HealthCase {
  const char* name;
  Counts health;
  // In order: cache only, complete, metadata without its asset file, missing, quality, total.
  DirectHealth expected;
};

// The worst kind of reference decides the grade. One missing among four gives Incomplete;
// otherwise one that is cache-only gives CacheNeeded, even beside a missing asset file; a missing
// asset file alone gives SomeAssetsMissing. A status with count 0 adds nothing, so the total stays
// 0 and the grade is NoDirectAudio. An unknown status adds to the total alone: 1 complete of 2 is
// graded Incomplete.
const HealthCase HEALTH_CASES[] = {
    {"no_refs", {}, {0, 0, 0, 0, DirectAudioQuality::NoDirectAudio, 0}},
    {"all_complete",
     {{"metadata_and_asset_file", 3}},
     {0, 3, 0, 0, DirectAudioQuality::Complete, 3}},
    {"some_assets_missing",
     {{"metadata_and_asset_file", 3}, {"metadata_missing_asset_file", 1}},
     {0, 3, 1, 0, DirectAudioQuality::SomeAssetsMissing, 4}},
    {"cache_needed",
     {{"metadata_and_asset_file", 3}, {"cache_pdc_only", 1}},
     {1, 3, 0, 0, DirectAudioQuality::CacheNeeded, 4}},
    {"cache_and_missing_asset",
     {{"cache_pdc_only", 1}, {"metadata_missing_asset_file", 1}},
     {1, 0, 1, 0, DirectAudioQuality::CacheNeeded, 2}},
    {"one_missing",
     {{"metadata_and_asset_file", 3}, {"missing_metadata_and_cache", 1}},
     {0, 3, 0, 1, DirectAudioQuality::Incomplete, 4}},
    {"zero_counts_only",
     {{"missing_metadata_and_cache", 0}},
     {0, 0, 0, 0, DirectAudioQuality::NoDirectAudio, 0}},
    {"unknown_status_counts_in_total_only",
     {{"metadata_and_asset_file", 1}, {"something_else", 1}},
     {0, 1, 0, 0, DirectAudioQuality::Incomplete, 2}},
};

class DirectAudioHealth : public ::testing::TestWithParam<HealthCase> {};

TEST_P(DirectAudioHealth, GradesTheReferences) {
  const HealthCase& c = GetParam();
  // The event has no sound classes, so the grade has to come from the reference counts alone. No
  // inventory is needed either.
  EXPECT_EQ(direct_audio_health(make_event(PATH, {}, c.health)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Comparison, DirectAudioHealth, ::testing::ValuesIn(HEALTH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The two sides get different sounds and references, so results stored under the wrong side would
// be noticed.
TEST(EventComparison, CarriesBothSidesHealthAndSignatures) {
  ProjectInventory target;
  ProjectInventory donor;
  add_event(target, make_event(PATH, {{"SingleSound", 1}}, {{"metadata_and_asset_file", 1}}));
  add_event(donor, make_event(PATH, {{"MultiSound", 1}, {"SingleSound", 2}},
                              {{"cache_pdc_only", 1}, {"metadata_and_asset_file", 1}}));
  const EventComparison result = compare_common_event(target, donor, PATH);
  EXPECT_EQ(result.target.soundSignature, "SingleSound:1");
  EXPECT_EQ(result.donor.soundSignature, "MultiSound:1,SingleSound:2");
  EXPECT_EQ(result.target.directHealth.quality, DirectAudioQuality::Complete);
  EXPECT_EQ(result.donor.directHealth.quality, DirectAudioQuality::CacheNeeded);
  EXPECT_EQ(result.donor.directHealth.total, 2u);
  EXPECT_FALSE(result.sameSoundSignature);
  // Neither event has a bank, and two empty bank signatures count as the same.
  EXPECT_TRUE(result.sameBankSignature);
}

TEST(BankSignature, SortsNamesByBytesAndJoinsWithBar) {
  EventRecord event = make_event(PATH);
  EXPECT_EQ(bank_signature(event), "");
  // Out of order on purpose, with a repeated name, an upper-case letter and a two-byte UTF-8
  // character. Byte order puts "B" (0x42) before "a" (0x61) and the character starting with 0xC3
  // last, since std::string compares its bytes as unsigned. Both copies of "a" stay in the
  // signature.
  event.bankNames = {"b", "a", "B", "\xC3\xA9", "a"};
  EXPECT_EQ(bank_signature(event), "B|a|a|b|\xC3\xA9");
  // The event's own list must keep its order, so the sorting has to be done on a copy.
  EXPECT_EQ(event.bankNames.front(), "b");
}

// The classes that count add up to 2 + 1 + 3 + 4 + 5 = 15. MixerInput and EventMixer are there to
// be ignored; with them the sum would be 23.
TEST(CountSoundClasses, SumsTheFiveSoundModuleClassesOnly) {
  const EventRecord event = make_event(PATH, {{"SingleSound", 2},
                                              {"MultiSound", 1},
                                              {"ProgrammerSound", 3},
                                              {"EventSound", 4},
                                              {"SoundScatterer", 5},
                                              {"MixerInput", 7},
                                              {"EventMixer", 1}});
  EXPECT_EQ(count_sound_classes(event), 15u);
  EXPECT_EQ(count_sound_classes(make_event(PATH)), 0u);
}

}  // namespace
}  // namespace tolvaric::fmod
