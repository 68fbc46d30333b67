/*
 * Checks the records of a migration plan: the JSON of operations, skipped items, left-behind items
 * and the summary, the texts of four enums, and the totals derived from a list of operations.
 * Expected keys and strings are spelled out, so a renamed key or a changed order fails here.
 * plan_with_every_field builds a densely filled plan, and the byte comparison test feeds it
 * awkward texts to hold two reply writers to the same output. The tests share no state, so they
 * can run in any order.
 */
#include "fmod/plan_records/plan_records.h"
#include "common/test_support.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

// The bare operation sets no optional and gets nine keys; the full one sets seven optionals and
// gets sixteen. False, zero and empty values of the plain fields are still written.
TEST(PlanRecordsJson, OperationLeavesOutAbsentOptionalsAndKeepsFalseFlags) {
  PlanOperation bare;
  bare.id = "op-1";
  bare.destinationRelativePath = "Assets/a.wav";
  bare.operationKind = OperationKind::DirectAsset;
  bare.sourceKind = SourceKind::DonorDirectAsset;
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
  // An optional holding false is not an absent one, so this key has to appear. A writer that
  // tested the value instead of its presence would drop it.
  full.eventXmlPatch = false;
  full.eventPaths = {"e/1", "e/2"};
  full.programmerKey = "k";
  full.reason = "r";
  full.targetAudioTableId = "t";
  full.targetBank = "b";
  full.targetBankId = "bi";
  full.targetSourceDirectory = "sd";
  const Json json = plan_operation_json(full);
  // Collecting the keys by iteration checks their order too, and an extra key changes the length,
  // which lookups by name would miss.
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
  SkippedItem skipped{SkipCode::DonorSourceMissing, "e/1", "key", "why", std::nullopt};
  EXPECT_EQ(
      to_compact_json(skipped_item_json(skipped)),
      R"({"code":"donor_source_missing","eventPath":"e/1","programmerKey":"key","reason":"why"})");
  // An empty detail list is left out, unlike an operation's eventPaths, which is written as [].
  // canReplace is written even when false.
  LeftBehindItem item{"Event", "e/1", "Metadata/Event/{1}.xml", LeftBehindReason::NeedsMissing,
                      {},      false};
  EXPECT_EQ(to_compact_json(left_behind_item_json(item)),
            R"({"kind":"Event","name":"e/1","relativePath":"Metadata/Event/{1}.xml",)"
            R"("reason":"needs_missing","canReplace":false})");
  // With an entry in it, detail appears between reason and canReplace. The pretty form keeps the
  // key order, indents by two spaces and ends without a newline.
  item.detail = {"bus"};
  item.canReplace = true;
  EXPECT_EQ(to_pretty_json(left_behind_item_json(item)),
            "{\n  \"kind\": \"Event\",\n  \"name\": \"e/1\",\n"
            "  \"relativePath\": \"Metadata/Event/{1}.xml\",\n  \"reason\": \"needs_missing\",\n"
            "  \"detail\": [\n    \"bus\"\n  ],\n  \"canReplace\": true\n}");
}

// Every code with the exact text the page and the manifest know it by; each text reads back as
// its code, and near misses read as nothing.
TEST(PlanRecordTexts, EveryCodeHasItsTextAndReadsBack) {
  // The pairs are kept by hand: nothing compares them with the enum, so a new enumerator goes
  // untested until it is added here.
  const std::vector<std::pair<OperationKind, std::string_view>> operation_kinds{
      {OperationKind::EventXml, "event_xml"},
      {OperationKind::UserObject, "user_object"},
      {OperationKind::AudiofileMetadata, "audiofile_metadata"},
      {OperationKind::CachePdc, "cache_pdc"},
      {OperationKind::DirectAsset, "direct_asset"},
      {OperationKind::AudioTableFile, "audio_table_file"}};
  for (const auto& [kind, text] : operation_kinds) {
    EXPECT_EQ(to_text(kind), text);
    EXPECT_EQ(parse_operation_kind(text), kind) << text;
  }
  const std::vector<std::pair<SourceKind, std::string_view>> source_kinds{
      {SourceKind::DonorEventXml, "donor_event_xml"},
      {SourceKind::DonorAudiofileMetadata, "donor_audiofile_metadata"},
      {SourceKind::DonorDirectAsset, "donor_direct_asset"},
      {SourceKind::DonorCachePdc, "donor_cache_pdc"},
      {SourceKind::DonorUserObject, "donor_user_object"},
      {SourceKind::DonorBaseObject, "donor_base_object"},
      {SourceKind::DonorNestedEvent, "donor_nested_event"},
      {SourceKind::DonorReplacingObject, "donor_replacing_object"},
      {SourceKind::DonorAudioTableSameSource, "donor_audio_table_same_source"},
      {SourceKind::DonorAudioTableUniqueKey, "donor_audio_table_unique_key"},
      {SourceKind::DonorAssetSameSourceBasename, "donor_asset_same_source_basename"},
      {SourceKind::DonorAudioTableChanged, "donor_audio_table_changed"}};
  for (const auto& [kind, text] : source_kinds) {
    EXPECT_EQ(to_text(kind), text);
    EXPECT_EQ(parse_source_kind(text), kind) << text;
  }
  // The text does not simply follow the enumerator's name: TargetKeyMissing is written as
  // target_key_missing_from_audio_table. Renaming an enumerator must leave its text as it is.
  const std::vector<std::pair<SkipCode, std::string_view>> skip_codes{
      {SkipCode::DestinationConflict, "destination_conflict"},
      {SkipCode::DonorSourceAmbiguous, "donor_source_ambiguous"},
      {SkipCode::DonorSourceMissing, "donor_source_missing"},
      {SkipCode::TargetKeyMissing, "target_key_missing_from_audio_table"},
      {SkipCode::DonorDirectIncomplete, "donor_direct_incomplete"},
      {SkipCode::EventReferencesMissing, "event_references_missing"},
      {SkipCode::AutomationLeftOut, "automation_left_out"},
      {SkipCode::EventTransplantUnsafe, "event_transplant_unsafe"}};
  for (const auto& [code, text] : skip_codes) {
    EXPECT_EQ(to_text(code), text);
    EXPECT_EQ(parse_skip_code(text), code) << text;
  }
  const std::vector<std::pair<LeftBehindReason, std::string_view>> reasons{
      {LeftBehindReason::NeedsMissing, "needs_missing"},
      {LeftBehindReason::KeptRouting, "kept_routing"},
      {LeftBehindReason::WithoutAutomation, "without_automation"},
      {LeftBehindReason::Moved, "moved"},
      {LeftBehindReason::KeptNew, "kept_new"},
      {LeftBehindReason::NotWritten, "not_written"},
      {LeftBehindReason::OtherFormat, "other_format"},
      {LeftBehindReason::NoTable, "no_table"}};
  for (const auto& [reason, text] : reasons) {
    EXPECT_EQ(to_text(reason), text);
    EXPECT_EQ(parse_left_behind_reason(text), reason) << text;
  }

  // Matching has to be exact, with no trimming, case folding or prefix search. Failure is nullopt,
  // not a default code.
  for (std::string_view near_miss : {"", "Event_Xml", "event_xml ", "donor_", "moved\n"}) {
    EXPECT_EQ(parse_operation_kind(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(parse_source_kind(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(parse_skip_code(near_miss), std::nullopt) << near_miss;
    EXPECT_EQ(parse_left_behind_reason(near_miss), std::nullopt) << near_miss;
  }
  // The kind of one set is no code of another.
  EXPECT_EQ(parse_source_kind("event_xml"), std::nullopt);
  // Ignoring the donor_ prefix would turn this into EventXml.
  EXPECT_EQ(parse_operation_kind("donor_event_xml"), std::nullopt);
}

TEST(SummarizePlan, CountsTheOperationsAndKeepsWhatTheStagesCounted) {
  struct Op {
    OperationKind kind;
    std::uint64_t size;
    bool replaces;
  };
  // Event XML and direct assets occur twice, once replacing a file and once not, so a count
  // limited to replacements would give 1 instead of 2.
  const std::vector<Op> ops{
      {OperationKind::EventXml, 10, true},    {OperationKind::EventXml, 1, false},
      {OperationKind::UserObject, 2, false},  {OperationKind::AudiofileMetadata, 3, true},
      {OperationKind::CachePdc, 4, false},    {OperationKind::DirectAsset, 5, true},
      {OperationKind::DirectAsset, 6, false}, {OperationKind::AudioTableFile, 7, true}};
  std::vector<PlanOperation> operations;
  for (const Op& op : ops) {
    PlanOperation operation;
    operation.operationKind = op.kind;
    operation.sourceSize = op.size;
    operation.destinationExists = op.replaces;
    operations.push_back(operation);
  }
  PlanSummary counted;
  counted.tableTargets = 3;
  counted.skippedTotal = 2;
  counted.scope = MigrationScope::Changes;
  // Stale figures in the counted summary never leak into the result.
  counted.bytesToCopy = 999;
  counted.eventXmlOperations = 999;

  const PlanSummary s = summarize_plan(operations, counted);
  EXPECT_EQ(s.operations, 8u);
  // The sizes add up as 10 + 1 + 2 + 3 + 4 + 5 + 6 + 7 = 38, for new and replacing operations
  // alike. Starting from the stale 999 would give 1037.
  EXPECT_EQ(s.bytesToCopy, 38u);
  // The rows with sizes 10, 3, 5 and 7 have destinationExists set.
  EXPECT_EQ(s.filesToReplace, 4u);
  EXPECT_EQ(s.eventXmlOperations, 2u);
  EXPECT_EQ(s.userObjectOperations, 1u);
  EXPECT_EQ(s.metadataOperations, 1u);
  EXPECT_EQ(s.cachePdcOperations, 1u);
  EXPECT_EQ(s.directAssetOperations, 2u);
  // Taken from the counted summary: the list holds one AudioTableFile operation, yet the figure
  // stays 3.
  EXPECT_EQ(s.tableTargets, 3u);
  EXPECT_EQ(s.skippedTotal, 2u);
  EXPECT_EQ(s.scope, MigrationScope::Changes);

  const PlanSummary none = summarize_plan({}, PlanSummary{});
  EXPECT_EQ(none, PlanSummary{});
}

// Only three fields are set, yet 28 keys are expected, as nothing is dropped for being zero or
// false. The order is not alphabetical, since skippedUnchanged comes before skippedTotal, so
// sorting the keys would fail.
TEST(PlanRecordsJson, SummaryWritesAllFieldsInOrder) {
  PlanSummary summary;
  summary.bytesToCopy = 1;
  summary.leftBehind = 28;
  summary.scope = MigrationScope::Changes;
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

// A plan with every operation kind and source kind, every skip code and left-behind reason, each
// optional field present on some records and absent on others; `text` is in every free text.
MigrationPlan plan_with_every_field(const std::string& text) {
  // Neither a double nor a signed 64-bit integer can hold this value exactly, so a writer that
  // goes through either would print another number.
  constexpr std::uint64_t LARGEST = std::numeric_limits<std::uint64_t>::max();
  MigrationPlan plan;
  plan.id = "fmod-plan-" + text;
  plan.createdAt = "2026-12-17T00:00:00Z" + text;
  plan.donorProjectPath = "/donor/" + text;
  plan.targetProjectPath = "/target/" + text;
  const std::vector<OperationKind> kinds = {
      OperationKind::EventXml, OperationKind::UserObject,  OperationKind::AudiofileMetadata,
      OperationKind::CachePdc, OperationKind::DirectAsset, OperationKind::AudioTableFile};
  // The cast relies on enumerators that run without gaps from 0 to DonorAudioTableChanged. One
  // added after that is not covered until this bound moves.
  for (int source = 0; source <= static_cast<int>(SourceKind::DonorAudioTableChanged); ++source) {
    PlanOperation op;
    // Even rows fill the optionals and odd rows leave out most of them. The two sizes swap between
    // 0 and LARGEST, so both are written at both ends of their range.
    const bool full = source % 2 == 0;
    op.id = "op-" + std::to_string(source + 1);
    op.operationKind = kinds[static_cast<std::size_t>(source) % kinds.size()];
    op.sourceKind = static_cast<SourceKind>(source);
    op.destinationExists = full;
    op.destinationRelativePath = "Assets/" + text + ".wav";
    op.destinationSize = full ? LARGEST : 0;
    op.sourceRelativePath = "Metadata/" + text + ".xml";
    op.sourceSize = full ? 0 : LARGEST;
    // Three states, independent of full: remainder 0 gives true, 1 gives false and 2 leaves the
    // flag absent. Six rows in a row cover every pairing with full.
    if (source % 3 != 2) op.eventXmlPatch = source % 3 == 0;
    if (full) {
      op.eventPaths = {"event:/" + text, "", "event:/b"};
      op.programmerKey = "key " + text;
      op.reason = text;
      op.targetAudioTableId = "{table}" + text;
      op.targetBank = "bank " + text;
      op.targetBankId = "{bank}";
      op.targetSourceDirectory = "dir/" + text;
    } else if (source % 4 == 1) {
      // Rows 1, 5 and 9 have a reason that is present but empty, which must not be treated as
      // absent. Rows 3, 7 and 11 set neither field.
      op.reason = "";
      op.targetBank = text;
    }
    plan.operations.push_back(op);
  }
  plan.operationSamples = {plan.operations[0], plan.operations[1]};
  // This loop also needs gapless enumerators, here up to EventTransplantUnsafe. Code 0 gets both
  // optionals, 1 neither, 2 only the key and 3 only the directory.
  for (int code = 0; code <= static_cast<int>(SkipCode::EventTransplantUnsafe); ++code) {
    SkippedItem item;
    item.code = static_cast<SkipCode>(code);
    item.eventPath = "event:/" + text;
    item.reason = text;
    if (code % 2 == 0) item.programmerKey = text;
    if (code % 3 == 0) item.targetSourceDirectory = "dir/" + text;
    plan.skippedSamples.push_back(item);
  }
  // Reason 0 is replaceable without detail, 1 has detail only, 2 has neither and 3 has both, so
  // the four combinations occur.
  for (int reason = 0; reason <= static_cast<int>(LeftBehindReason::NoTable); ++reason) {
    LeftBehindItem item;
    item.kind = reason % 2 == 0 ? "Event" : "AudioTable";
    item.name = text;
    item.relativePath = "Metadata/Event/" + text + ".xml";
    item.reason = static_cast<LeftBehindReason>(reason);
    if (reason % 2 == 1) item.detail = {text, "{missing}"};
    item.canReplace = reason % 3 == 0;
    plan.leftBehind.push_back(item);
  }
  PlanSummary& s = plan.summary;
  // The odd rows have sourceSize LARGEST, so their true sum does not fit in 64 bits. The test that
  // uses this plan compares two writers and does not depend on the exact total.
  s = summarize_plan(plan.operations, s);
  s.destinationConflicts = LARGEST;
  s.eventSelectionActive = true;
  s.eventSelectionMode = SelectionMode::EventFolders;
  s.eventsConsidered = 4200;
  s.onlyChanges = true;
  s.scope = MigrationScope::Changes;
  s.skippedTotal = plan.skippedSamples.size();
  s.leftBehind = plan.leftBehind.size();
  // Not part of the reply: they must not leak into it.
  plan.nestedObjectIds = {"{nested}"};
  plan.leftOutAutomators = {"{automator}"};
  plan.donorRoutingEvents = {"event:/routed"};
  return plan;
}

// plan_reply_json builds a tree that is then dumped, while plan_reply_text returns the text
// itself. A field added to only one of them shows up here as a difference.
TEST(PlanRecordsJson, ReplyTextIsTheTreeDumpByteForByte) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    MigrationPlan plan;
    bool wellFormed;
  };
  MigrationPlan no_lists;
  no_lists.id = "fmod-plan-empty";
  MigrationPlan empty_records;
  empty_records.operations = {PlanOperation{}};
  empty_records.operationSamples = {PlanOperation{}};
  empty_records.skippedSamples = {SkippedItem{}};
  empty_records.leftBehind = {LeftBehindItem{}};
  // The s suffix keeps the length of the control character text, so the NUL inside does not cut it
  // off. The two invalid cases hold a lone 0xff, a three-byte character cut after two bytes, and
  // an encoded surrogate, which UTF-8 forbids.
  const std::vector<Case> cases = {
      {"default plan", MigrationPlan{}, true},
      {"empty lists", no_lists, true},
      {"default records", empty_records, true},
      {"plain text", plan_with_every_field("plain"), true},
      {"empty text", plan_with_every_field(""), true},
      {"quotes and backslashes", plan_with_every_field(R"(say "hi" \ C:\x\ /)"), true},
      {"control characters",
       plan_with_every_field("nul\x00 tab\t nl\n cr\r bs\b ff\f us\x1f del\x7f"s), true},
      {"multibyte UTF-8", plan_with_every_field("caf\xc3\xa9 \xe5\xa3\xb0 \xf0\x9f\x8e\xb5"), true},
      {"invalid UTF-8", plan_with_every_field("lone\xff cut\xe5\xa3"), false},
      {"surrogate", plan_with_every_field("half \xed\xa0\x80 pair"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json tree = plan_reply_json(c.plan);
    // Bad bytes must not fail in this mode, and both writers have to substitute them in the same
    // way and at the same places.
    EXPECT_EQ(plan_reply_text(c.plan, InvalidUtf8::Replace), to_compact_json(tree));
    // The strict reference: text_or_error turns a failure into text, so an error can be compared
    // like a result.
    const std::string strict = testing::text_or_error([&] { return tree.dump(); });
    // For bad UTF-8 this demands the same error text as the tree's, not merely that both fail.
    EXPECT_EQ(testing::text_or_error([&] { return plan_reply_text(c.plan, InvalidUtf8::Throw); }),
              strict);
    // Without this check, both writers could fail alike on a good plan and still match. A JSON
    // object starts with a brace, so it cannot be mistaken for an error.
    EXPECT_EQ(strict.starts_with("error: "), !c.wellFormed) << strict.substr(0, 120);
  }
}

TEST(PlanRecordsJson, ReplyCarriesEveryOperationAndTheWholeLeftBehindList) {
  MigrationPlan plan;
  plan.id = "fmod-plan-x";
  plan.createdAt = "t";
  plan.donorProjectPath = "/d";
  plan.targetProjectPath = "/t";
  PlanOperation op;
  op.id = "op-1";
  // Two operations against one sample, so the sizes below tell the lists apart. Both share an id,
  // and neither is dropped as a duplicate.
  plan.operations = {op, op};
  plan.operationSamples = {op};
  plan.leftBehind = {
      LeftBehindItem{"AudioTable", "k", "Assets/k.wav", LeftBehindReason::NoTable, {}, false}};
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
  // The expected prefix is exactly 40 characters long, so the two must change together. It shows
  // that the manifest goes from id straight to skippedSamples, without the date, donor path and
  // operation lists the reply puts between them.
  EXPECT_EQ(to_compact_json(manifest).substr(0, 40), R"({"id":"","skippedSamples":[],"summary":{)");
  EXPECT_TRUE(manifest["leftBehind"].is_array());
}

}  // namespace
}  // namespace tolvaric::fmod
