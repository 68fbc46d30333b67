/*
 * Pins the orders a migration plan is shown and written in. One half runs the sorting functions on
 * small hand-made lists, the other checks the rank tables directly by sorting with them. Plan
 * operations are sorted by destination name and then numbered, so ids follow the sorted order,
 * while writing goes by kind first and name second. Skipped and left-behind items are sorted by
 * rank. The inputs are deliberately out of order.
 */
#include "fmod/plan/plan_order.h"

#include "fmod/mod/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

// Sets only what the sorts look at, destination and kind. The id stays unset until
// sort_and_number_operations gives it.
PlanOperation op(std::string destination, OperationKind kind = OperationKind::DirectAsset) {
  PlanOperation operation;
  operation.destinationRelativePath = std::move(destination);
  operation.operationKind = kind;
  return operation;
}

// Keeps the order of the input, since the order is what these tests compare.
std::vector<std::string> destinations(const std::vector<PlanOperation>& operations) {
  std::vector<std::string> out;
  for (const auto& operation : operations)
    out.push_back(operation.destinationRelativePath);
  return out;
}

// Kind plays no part here: the event file goes last because "Metadata" follows "Assets". Letter
// case does not separate names, so b.wav and B.wav stay side by side, and digits compare as
// characters, which puts file10 before file9.
TEST(PlanOrder, OperationsFollowTheNameOrderAndAreNumbered) {
  std::vector<PlanOperation> operations = {op("Metadata/Event/{e}.xml", OperationKind::EventXml),
                                           op("Assets/b.wav"),
                                           op("Assets/a.wav"),
                                           op("Assets/B.wav"),
                                           op("Assets/file10.wav"),
                                           op("Assets/file9.wav")};
  sort_and_number_operations(operations);
  EXPECT_EQ(
      destinations(operations),
      (std::vector<std::string>{"Assets/a.wav", "Assets/b.wav", "Assets/B.wav", "Assets/file10.wav",
                                "Assets/file9.wav", "Metadata/Event/{e}.xml"}));
  // Numbering starts at 1 and follows the sorted positions: a.wav, third in the input, becomes
  // op-1.
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(operations[i].id, "op-" + std::to_string(i + 1));
  }
}

// Uses 41 operations, one more than the limit of 40, so exactly the last one is cut off. Sampling
// has to come after numbering for the samples to carry ids.
TEST(PlanOrder, SamplesAreTheFirstOperations) {
  std::vector<PlanOperation> operations;
  // Names run from 1000 to 1040, all four digits long, so text order and number order agree.
  for (int i = 0; i < 41; ++i)
    operations.push_back(op("Assets/" + std::to_string(1000 + i)));
  sort_and_number_operations(operations);
  const auto samples = first_operations(operations, PLAN_SAMPLE_LIMIT);
  ASSERT_EQ(samples.size(), 40u);
  EXPECT_EQ(samples.back().id, "op-40");
  EXPECT_EQ(operations.back().id, "op-41");
  // A list shorter than the limit comes back whole: 3 in, 3 out.
  EXPECT_EQ(first_operations(std::vector<PlanOperation>(3), PLAN_SAMPLE_LIMIT).size(), 3u);
}

// Each item's event path holds its input position, so the text after "#" shows where it came from.
// The two destination conflicts, 2 and 6, must stay in that order, which a sort that is not stable
// could break.
TEST(PlanOrder, SkippedItemsRankByCodeAndKeepTheirOrder) {
  std::vector<SkippedItem> items;
  const SkipCode codes[] = {SkipCode::DonorDirectIncomplete, SkipCode::DonorSourceAmbiguous,
                            SkipCode::DestinationConflict,   SkipCode::EventReferencesMissing,
                            SkipCode::EventTransplantUnsafe, SkipCode::AutomationLeftOut,
                            SkipCode::DestinationConflict,   SkipCode::DonorSourceMissing};
  int n = 0;
  for (SkipCode code : codes)
    items.push_back({code, std::to_string(n++), {}, "", {}});
  sort_skipped_items(items);
  std::vector<std::string> order;
  for (const auto& item : items)
    order.push_back(std::string(to_text(item.code)) + "#" + item.eventPath);
  EXPECT_EQ(order,
            (std::vector<std::string>{"event_references_missing#3", "automation_left_out#5",
                                      "destination_conflict#2", "destination_conflict#6",
                                      "donor_source_ambiguous#1", "event_transplant_unsafe#4",
                                      "donor_source_missing#7", "donor_direct_incomplete#0"}));
}

// Kind decides first: events, then banks, then audio tables. Among events the reason decides, so
// e4 with NeedsMissing leads and e1 with Moved comes last, although e1 was first of the events in
// the input.
TEST(PlanOrder, LeftBehindItemsRankByKindAndReason) {
  std::vector<LeftBehindItem> items = {
      {"AudioTable", "k", "", LeftBehindReason::NoTable, {}, false},
      {"Bank", "b", "", LeftBehindReason::KeptNew, {}, false},
      {"Event", "e1", "", LeftBehindReason::Moved, {}, false},
      {"Event", "e2", "", LeftBehindReason::KeptRouting, {}, false},
      {"Event", "e3", "", LeftBehindReason::WithoutAutomation, {}, false},
      {"Event", "e4", "", LeftBehindReason::NeedsMissing, {}, false},
  };
  sort_left_behind_items(items);
  std::vector<std::string> names;
  for (const auto& item : items)
    names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"e4", "e2", "e3", "e1", "b", "k"}));
}

// Kind outweighs name: Assets/Z.wav is written last as an audio table file, though its name sorts
// before "x". Within the event files a.xml precedes b.xml, and B.xml follows as the only user
// object.
TEST(PlanOrder, ApplyWritesByKindThenName) {
  const std::vector<PlanOperation> operations = {op("Assets/Z.wav", OperationKind::AudioTableFile),
                                                 op("b.xml", OperationKind::EventXml),
                                                 op("c.pdc", OperationKind::CachePdc),
                                                 op("x", OperationKind::DirectAsset),
                                                 op("a.xml", OperationKind::EventXml),
                                                 op("B.xml", OperationKind::UserObject)};
  std::vector<std::string> order;
  // The result holds pointers, not copies, so the list of operations has to outlive it.
  for (const PlanOperation* operation : apply_operation_order(operations)) {
    order.push_back(operation->destinationRelativePath);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"a.xml", "b.xml", "B.xml", "c.pdc", "x", "Assets/Z.wav"}));
}

// Checks exact values, so a kind inserted in the middle of the table fails here even if the
// relative order of the others holds.
TEST(RankTables, FileKindOrder) {
  EXPECT_EQ(FILE_KIND_ORDER(OperationKind::EventXml), 0);
  EXPECT_EQ(FILE_KIND_ORDER(OperationKind::UserObject), 1);
  EXPECT_EQ(FILE_KIND_ORDER(OperationKind::AudiofileMetadata), 2);
  EXPECT_EQ(FILE_KIND_ORDER(OperationKind::CachePdc), 3);
  EXPECT_EQ(FILE_KIND_ORDER(OperationKind::DirectAsset), 4);
  EXPECT_EQ(FILE_KIND_ORDER(OperationKind::AudioTableFile), 5);
  // Only the exact texts name a kind: anything else never becomes an operation.
  EXPECT_EQ(parse_operation_kind("copy"), std::nullopt);
  // Matching is case-sensitive: "Event_XML" is refused although "event_xml" is the text of a kind.
  EXPECT_EQ(parse_operation_kind("Event_XML"), std::nullopt);
  EXPECT_EQ(parse_operation_kind(""), std::nullopt);
}

TEST(RankTables, SkippedItemsByCode) {
  std::vector<SkipCode> codes{SkipCode::TargetKeyMissing, SkipCode::DonorDirectIncomplete,
                              SkipCode::EventReferencesMissing, SkipCode::DonorSourceAmbiguous};
  // The sort is stable, so equal ranks would keep input order. EventReferencesMissing moves ahead
  // of TargetKeyMissing and therefore must rank strictly lower; the same goes for
  // DonorSourceAmbiguous against DonorDirectIncomplete.
  std::ranges::stable_sort(
      codes, [](SkipCode a, SkipCode b) { return ISSUE_CODE_ORDER(a) < ISSUE_CODE_ORDER(b); });
  EXPECT_EQ(codes, (std::vector<SkipCode>{
                       SkipCode::EventReferencesMissing, SkipCode::TargetKeyMissing,
                       SkipCode::DonorSourceAmbiguous, SkipCode::DonorDirectIncomplete}));
  EXPECT_EQ(ISSUE_CODE_ORDER(SkipCode::AutomationLeftOut), 1);
  EXPECT_EQ(ISSUE_CODE_ORDER(SkipCode::DestinationConflict), 2);
}

// Checks the rank function itself, which takes kind and reason together, with no help from
// sort_left_behind_items.
TEST(RankTables, LeftBehindItems) {
  struct Item {
    std::string kind;
    LeftBehindReason reason;
  };
  std::vector<Item> items{
      {"AudioTable", LeftBehindReason::NoTable},      {"Bank", LeftBehindReason::KeptNew},
      {"Event", LeftBehindReason::KeptRouting},       {"Event", LeftBehindReason::Moved},
      {"Event", LeftBehindReason::WithoutAutomation}, {"Event", LeftBehindReason::NeedsMissing}};
  std::ranges::stable_sort(items, [](const Item& a, const Item& b) {
    return LEFT_BEHIND_ORDER(a.kind, a.reason) < LEFT_BEHIND_ORDER(b.kind, b.reason);
  });
  std::vector<std::string> order;
  for (const Item& i : items)
    order.push_back(i.kind + ":" + std::string(to_text(i.reason)));
  EXPECT_EQ(order, (std::vector<std::string>{"Event:needs_missing", "Event:kept_routing",
                                             "Event:without_automation", "Event:moved",
                                             "Bank:kept_new", "AudioTable:no_table"}));
}

TEST(RankTables, ApplyOrderIsKindThenDestinationName) {
  struct Operation {
    OperationKind kind;
    std::string destination;
  };
  std::vector<Operation> operations{{OperationKind::AudioTableFile, "Assets/t.wav"},
                                    {OperationKind::EventXml, "Metadata/Event/b.xml"},
                                    {OperationKind::CachePdc, ".cache/x.pdc"},
                                    {OperationKind::DirectAsset, "z"},
                                    {OperationKind::EventXml, "Metadata/Event/A.xml"}};
  // Names are compared only when the kinds tie. That is why .cache/x.pdc comes after both event
  // files, and A.xml before b.xml.
  std::ranges::stable_sort(operations, [](const Operation& a, const Operation& b) {
    const int ra = FILE_KIND_ORDER(a.kind);
    const int rb = FILE_KIND_ORDER(b.kind);
    if (ra != rb) return ra < rb;
    return compare_names(a.destination, b.destination) < 0;
  });
  std::vector<std::string> order;
  for (const Operation& o : operations)
    order.push_back(std::string(to_text(o.kind)) + " " + o.destination);
  EXPECT_EQ(order,
            (std::vector<std::string>{"event_xml Metadata/Event/A.xml",
                                      "event_xml Metadata/Event/b.xml", "cache_pdc .cache/x.pdc",
                                      "direct_asset z", "audio_table_file Assets/t.wav"}));
}

}  // namespace
}  // namespace tolvaric::fmod
