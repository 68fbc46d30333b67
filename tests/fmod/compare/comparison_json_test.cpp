#include "fmod/compare/comparison_records.h"
#include "fmod/compare/project_comparison.h"
#include "support/json.h"

#include "inventory_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

using compare_test::add_event;
using compare_test::make_event;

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
  comparison.risk = "medium";
  comparison.riskReasons = {"common_path_different_guid", "bank_membership_differs"};
  comparison.sameBankSignature = false;
  comparison.sameGuid = false;
  comparison.sameSoundSignature = true;
  comparison.strategy = "direct_event_compare_candidate";
  comparison.target = {{0, 2, 0, 0, "complete_asset_files", 2}, "SingleSound:2"};
  comparison.donor = {{1, 1, 1, 1, "incomplete_or_missing_refs", 4}, "SingleSound:4"};
  comparison.programmerKeys = {1, 2, 3, 4, 5};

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
  EXPECT_EQ(to_json(EventComparison{})["riskReasons"], Json::array());
}

TEST(ComparisonJson, ProjectComparisonKeysAndSummaryKeysAreInFieldOrder) {
  ProjectInventory target;
  ProjectInventory donor;
  add_event(target, make_event("only/target", {{"MultiSound", 1}}));
  add_event(donor, make_event("only/donor"));
  add_event(target, make_event("both"));
  add_event(donor, make_event("both", {{"SingleSound", 1}}, {{"metadata_and_asset_file", 1}}));
  const Json json = to_json(compare_projects(target, donor));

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
  EXPECT_EQ(to_compact_json(json["summary"]["strategyCounts"]),
            R"({"manual_transplant_candidate":1})");
  EXPECT_EQ(to_compact_json(json["summary"]["riskCounts"]), R"({"high":1})");
  EXPECT_EQ(to_compact_json(json["targetOnlySamples"]),
            R"([{"path":"only/target","soundSignature":"MultiSound:1"}])");
  EXPECT_EQ(to_compact_json(json["donorOnlySamples"]),
            R"([{"path":"only/donor","soundSignature":"no_sound_modules"}])");
  EXPECT_EQ(json["audioTableCandidates"], Json::array());
  ASSERT_EQ(json["highRiskEvents"].size(), 1u);
  EXPECT_EQ(json["highRiskEvents"][0]["path"], "both");
}

TEST(ComparisonJson, EmptyComparisonWritesEmptyMapsAndLists) {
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
