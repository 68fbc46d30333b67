#include "fmod/plan_records/plan_records.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

TEST(PlanRecordsJson, OperationLeavesOutAbsentOptionalsAndKeepsFalseFlags) {
  PlanOperation bare;
  bare.id = "op-1";
  bare.destinationRelativePath = "Assets/a.wav";
  bare.operationKind = "direct_asset";
  bare.sourceKind = "donor_direct_asset";
  bare.sourceRelativePath = "Assets/a.wav";
  bare.sourceSize = 12;
  EXPECT_EQ(
      to_compact_json(plan_operation_json(bare)),
      R"({"id":"op-1","destinationExists":false,"destinationRelativePath":"Assets/a.wav",)"
      R"("destinationSize":0,"eventPaths":[],"operationKind":"direct_asset",)"
      R"("sourceKind":"donor_direct_asset","sourceRelativePath":"Assets/a.wav","sourceSize":12})");

  PlanOperation full = bare;
  full.destinationExists = true;
  full.destinationSize = 7;
  full.eventXmlPatch = false;
  full.eventPaths = {"e/1", "e/2"};
  full.programmerKey = "k";
  full.reason = "r";
  full.targetAudioTableId = "t";
  full.targetBank = "b";
  full.targetBankId = "bi";
  full.targetSourceDirectory = "sd";
  const Json json = plan_operation_json(full);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "id", "destinationExists", "destinationRelativePath", "destinationSize",
                      "eventXmlPatch", "eventPaths", "operationKind", "programmerKey", "reason",
                      "sourceKind", "sourceRelativePath", "sourceSize", "targetAudioTableId",
                      "targetBank", "targetBankId", "targetSourceDirectory"}));
  EXPECT_EQ(json["eventXmlPatch"], false);
}

TEST(PlanRecordsJson, SkippedAndLeftBehindItems) {
  SkippedItem skipped{"donor_source_missing", "e/1", "key", "why", std::nullopt};
  EXPECT_EQ(
      to_compact_json(skipped_item_json(skipped)),
      R"({"code":"donor_source_missing","eventPath":"e/1","programmerKey":"key","reason":"why"})");
  LeftBehindItem item{"Event", "e/1", "Metadata/Event/{1}.xml", "needs_missing", {}, false};
  EXPECT_EQ(to_compact_json(left_behind_item_json(item)),
            R"({"kind":"Event","name":"e/1","relativePath":"Metadata/Event/{1}.xml",)"
            R"("reason":"needs_missing","canReplace":false})");
  item.detail = {"bus"};
  item.canReplace = true;
  EXPECT_EQ(to_pretty_json(left_behind_item_json(item)),
            "{\n  \"kind\": \"Event\",\n  \"name\": \"e/1\",\n"
            "  \"relativePath\": \"Metadata/Event/{1}.xml\",\n  \"reason\": \"needs_missing\",\n"
            "  \"detail\": [\n    \"bus\"\n  ],\n  \"canReplace\": true\n}");
}

TEST(PlanRecordsJson, SummaryWritesAllFieldsInOrder) {
  PlanSummary summary;
  summary.bytesToCopy = 1;
  summary.leftBehind = 28;
  summary.scope = "changes";
  const Json json = plan_summary_json(summary);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"bytesToCopy",
                                            "cachePdcOperations",
                                            "destinationConflicts",
                                            "directAssetOperations",
                                            "eventSelectionActive",
                                            "eventSelectionMode",
                                            "eventXmlOperations",
                                            "eventsConsidered",
                                            "filesToReplace",
                                            "metadataOperations",
                                            "onlyChanges",
                                            "operations",
                                            "programmerKeys",
                                            "scope",
                                            "skippedAmbiguousSource",
                                            "skippedDonorDirectIncomplete",
                                            "skippedEventReferencesMissing",
                                            "skippedEventTransplantUnsafe",
                                            "skippedMissingDonorSource",
                                            "skippedMissingTargetKey",
                                            "skippedUnchanged",
                                            "skippedTotal",
                                            "selectedCommonEvents",
                                            "tableTargets",
                                            "userObjectOperations",
                                            "createdEvents",
                                            "automationLeftOut",
                                            "leftBehind"}));
  EXPECT_EQ(json["skippedEventTransplantUnsafe"], 0);
  EXPECT_EQ(json["eventSelectionMode"], "all");
  EXPECT_EQ(json["scope"], "changes");
  EXPECT_EQ(json["leftBehind"], 28);
}

TEST(PlanRecordsJson, ReplyCarriesEveryOperationAndTheWholeLeftBehindList) {
  MigrationPlan plan;
  plan.id = "fmod-plan-x";
  plan.createdAt = "t";
  plan.donorProjectPath = "/d";
  plan.targetProjectPath = "/t";
  PlanOperation op;
  op.id = "op-1";
  plan.operations = {op, op};
  plan.operationSamples = {op};
  plan.leftBehind = {LeftBehindItem{"AudioTable", "k", "Assets/k.wav", "no_table", {}, false}};
  plan.nestedObjectIds = {"{n}"};
  const Json reply = plan_reply_json(plan);
  std::vector<std::string> keys;
  for (auto it = reply.begin(); it != reply.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "createdAt", "donorProjectPath",
                                            "operationSamples", "operations", "skippedSamples",
                                            "summary", "targetProjectPath", "leftBehind"}));
  EXPECT_EQ(reply["operations"].size(), 2u);
  EXPECT_EQ(reply["operationSamples"].size(), 1u);
  EXPECT_EQ(reply["leftBehind"].size(), 1u);
  EXPECT_TRUE(reply["skippedSamples"].is_array());

  const Json manifest = manifest_plan_json(MigrationPlan{});
  EXPECT_EQ(to_compact_json(manifest).substr(0, 40), R"({"id":"","skippedSamples":[],"summary":{)");
  EXPECT_TRUE(manifest["leftBehind"].is_array());
}

}  // namespace
}  // namespace tolvaric::fmod
