/*
 * Pins down how comparison results turn into JSON and how their enum codes turn into text and
 * back. Hand-filled records go through to_json and are matched as whole compact strings, so a
 * renamed key, a moved field or a changed value fails the test. Another test builds two small
 * inventories, runs compare_projects and checks the key order, counts and sample lists of what
 * comes out. Default-constructed records cover the empty case, where lists and maps must still be
 * written as empty arrays and objects. The tests share no state.
 */
#include "fmod/compare/comparison_records.h"
#include "fmod/compare/project_comparison.h"
#include "support/json.h"

#include "inventory_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvaric::fmod {
namespace {

using compare_test::add_event;
using compare_test::make_event;

// Returns the keys in the order the object iterates them, which is what lets a test check field
// order. A plain Json equality check might pass with the same keys in another order.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items())
    keys.push_back(key);
  return keys;
}

TEST(ComparisonJson, EventComparisonIsWrittenInFieldOrder) {
  EventComparison comparison;
  comparison.path = "Weapons/Shot";
  comparison.reason = std::string(REASON_DIRECT_COMPARE);
  comparison.risk = ComparisonRisk::Medium;
  comparison.riskReasons = {"common_path_different_guid", "bank_membership_differs"};
  comparison.sameBankSignature = false;
  comparison.sameGuid = false;
  // Set to true although the two signatures below differ ("SingleSound:2" and "SingleSound:4").
  // The expected text still says true, so the writer has to copy the stored flag and not work it
  // out again from the signatures.
  comparison.sameSoundSignature = true;
  comparison.strategy = ComparisonStrategy::DirectCompare;
  // The health values are positional: cacheOnly, complete, metadataMissingAsset, missing, quality,
  // total. Here 2 of 2 references are complete; the donor below has one of each kind, which adds
  // up to its total of 4.
  comparison.target = {{0, 2, 0, 0, DirectAudioQuality::Complete, 2}, "SingleSound:2"};
  comparison.donor = {{1, 1, 1, 1, DirectAudioQuality::Incomplete, 4}, "SingleSound:4"};
  // Five different numbers, so that two swapped fields would show up: basename matches 1, exact
  // matches 2, missing keys 3, multi-table keys 4, total 5.
  comparison.programmerKeys = {1, 2, 3, 4, 5};

  // The adjacent raw literals join into one string, so the whole output is compared at once. The
  // order is not alphabetical throughout: "target" comes before "donor", and "programmerKeys"
  // comes last. The reason is written as its full sentence, while strategy, risk and quality are
  // written as their codes.
  EXPECT_EQ(
      to_compact_json(to_json(comparison)),
      R"({"path":"Weapons/Shot","reason":"Alvo e doador usam audio direto completo, mas ainda precisa de revisao antes de copiar estrutura.","risk":"medium",)"
      R"("riskReasons":["common_path_different_guid","bank_membership_differs"],)"
      R"("sameBankSignature":false,"sameGuid":false,"sameSoundSignature":true,"strategy":"direct_event_compare_candidate",)"
      R"("target":{"directHealth":{"cacheOnly":0,"complete":2,"metadataMissingAsset":0,"missing":0,"quality":"complete_asset_files","total":2},"soundSignature":"SingleSound:2"},)"
      R"("donor":{"directHealth":{"cacheOnly":1,"complete":1,"metadataMissingAsset":1,"missing":1,"quality":"incomplete_or_missing_refs","total":4},"soundSignature":"SingleSound:4"},)"
      R"("programmerKeys":{"basenameDonorAssetMatches":1,"exactDonorAssetMatches":2,"targetMissingKeys":3,"targetMultiTableKeys":4,"total":5}})");
}

TEST(ComparisonJson, EmptyRiskReasonsAreAnEmptyArray) {
  // An empty Json array is not equal to null, so this fails if the writer leaves the key out or
  // writes null when there are no reasons.
  EXPECT_EQ(to_json(EventComparison{})["riskReasons"], Json::array());
}

// Every code with the exact text the page knows it by; each text reads back as its code, and near
// misses (and the codes of the other sets) read as nothing.
TEST(ComparisonCodeTexts, EveryCodeHasItsTextAndReadsBack) {
  // The loops check just the pairs listed in these tables, so a new enumerator needs a row of its
  // own here to be covered.
  const std::vector<std::pair<ComparisonStrategy, std::string_view>> strategies{
      {ComparisonStrategy::AudioTable, "audio_table_migration_candidate"},
      {ComparisonStrategy::ProgrammerNoKeys, "preserve_target_programmer_no_keys"},
      {ComparisonStrategy::DirectCompare, "direct_event_compare_candidate"},
      {ComparisonStrategy::DonorIncomplete, "preserve_target_donor_direct_incomplete"},
      {ComparisonStrategy::NoDonorDirect, "preserve_target_no_donor_direct"},
      {ComparisonStrategy::ManualTransplant, "manual_transplant_candidate"},
      {ComparisonStrategy::ManualReview, "manual_review_empty_target"},
      {ComparisonStrategy::PreserveTarget, "preserve_target"}};
  for (const auto& [strategy, text] : strategies) {
    EXPECT_EQ(to_text(strategy), text);
    // The parser's result is compared as an optional. An empty one is unequal to every code, so a
    // text that isn't recognised fails here without being dereferenced.
    EXPECT_EQ(parse_comparison_strategy(text), strategy) << text;
  }
  const std::vector<std::pair<ComparisonRisk, std::string_view>> risks{
      {ComparisonRisk::Low, "low"},
      {ComparisonRisk::Medium, "medium"},
      {ComparisonRisk::High, "high"}};
  for (const auto& [risk, text] : risks) {
    EXPECT_EQ(to_text(risk), text);
    EXPECT_EQ(parse_comparison_risk(text), risk) << text;
  }
  const std::vector<std::pair<DirectAudioQuality, std::string_view>> qualities{
      {DirectAudioQuality::NoDirectAudio, "no_direct_audio"},
      {DirectAudioQuality::Complete, "complete_asset_files"},
      {DirectAudioQuality::SomeAssetsMissing, "metadata_but_some_assets_missing"},
      {DirectAudioQuality::CacheNeeded, "cache_needed_for_some_refs"},
      {DirectAudioQuality::Incomplete, "incomplete_or_missing_refs"}};
  for (const auto& [quality, text] : qualities) {
    EXPECT_EQ(to_text(quality), text);
    EXPECT_EQ(parse_direct_audio_quality(text), quality) << text;
  }

  // These cover the empty text, a wrong letter case, a trailing space, a bare prefix and a
  // trailing newline. Parsing therefore has to match the whole text byte for byte, with no
  // trimming or case folding.
  for (std::string_view near_miss : {"", "High", "low ", "preserve", "preserve_target\n"}) {
    EXPECT_EQ(parse_comparison_strategy(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(parse_comparison_risk(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(parse_direct_audio_quality(near_miss), std::nullopt) << near_miss;
  }
  EXPECT_EQ(parse_comparison_risk("preserve_target"), std::nullopt);
  EXPECT_EQ(parse_comparison_strategy("complete_asset_files"), std::nullopt);
  EXPECT_EQ(parse_direct_audio_quality("high"), std::nullopt);
}

// The inventories hold one event found only in the target, one found only in the donor, and one
// common path. The common event has no sound in the target and one complete SingleSound in the
// donor, which makes it a high-risk manual transplant.
TEST(ComparisonJson, ProjectComparisonKeysAndSummaryKeysAreInFieldOrder) {
  ProjectInventory target;
  ProjectInventory donor;
  add_event(target, make_event("only/target", {{"MultiSound", 1}}));
  add_event(donor, make_event("only/donor"));
  add_event(target, make_event("both"));
  add_event(donor, make_event("both", {{"SingleSound", 1}}, {{"metadata_and_asset_file", 1}}));
  const Json json = to_json(compare_projects(target, donor));

  // Comparing vectors checks the order as well as the set of keys. "summary" has to come first
  // even though the names after it are in alphabetical order.
  EXPECT_EQ(keys_of(json), (std::vector<std::string>{
                               "summary", "audioTableCandidates", "directEventCompareCandidates",
                               "donorOnlySamples", "highRiskEvents", "targetOnlySamples"}));
  EXPECT_EQ(keys_of(json["summary"]),
            (std::vector<std::string>{
                "audioTableCandidateEvents", "commonDifferentBankSignature", "commonDifferentGuid",
                "commonDifferentSoundSignature", "commonEvents", "commonSameGuid",
                "directEventCompareCandidates", "donorEvents", "donorOnlyEvents",
                "highRiskCommonEvents", "manualTransplantCandidates", "riskCounts",
                "riskReasonCounts", "strategyCounts", "targetEvents", "targetOnlyEvents"}));
  // Codes that no event received are left out and not written as zero: one common event gives one
  // strategy entry and, below, one risk entry.
  EXPECT_EQ(to_compact_json(json["summary"]["strategyCounts"]),
            R"({"manual_transplant_candidate":1})");
  EXPECT_EQ(to_compact_json(json["summary"]["riskCounts"]), R"({"high":1})");
  EXPECT_EQ(to_compact_json(json["targetOnlySamples"]),
            R"([{"path":"only/target","soundSignature":"MultiSound:1"}])");
  // The donor event was made without sound classes, so its signature is the fixed text
  // "no_sound_modules" and not an empty string.
  EXPECT_EQ(to_compact_json(json["donorOnlySamples"]),
            R"([{"path":"only/donor","soundSignature":"no_sound_modules"}])");
  EXPECT_EQ(json["audioTableCandidates"], Json::array());
  // ASSERT ends the test here when the count is wrong, so the next line can't index into an empty
  // list.
  ASSERT_EQ(json["highRiskEvents"].size(), 1u);
  EXPECT_EQ(json["highRiskEvents"][0]["path"], "both");
}

TEST(ComparisonJson, EmptyComparisonWritesEmptyMapsAndLists) {
  // No comparison is run here, so what is checked is how the writer treats members that were never
  // filled.
  const Json json = to_json(ProjectComparison{});
  EXPECT_EQ(json["summary"]["riskCounts"], Json::object());
  EXPECT_EQ(json["summary"]["riskReasonCounts"], Json::object());
  EXPECT_EQ(json["summary"]["strategyCounts"], Json::object());
  EXPECT_EQ(json["summary"]["commonEvents"], 0);
  for (const char* list : {"audioTableCandidates", "directEventCompareCandidates",
                           "donorOnlySamples", "highRiskEvents", "targetOnlySamples"}) {
    EXPECT_EQ(json[list], Json::array()) << list;
  }
}

}  // namespace
}  // namespace tolvaric::fmod
