#include "fmod/plan/plan_order.h"

#include "fmod/mod/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

PlanOperation op(std::string destination, std::string kind = "direct_asset") {
  PlanOperation operation;
  operation.destinationRelativePath = std::move(destination);
  operation.operationKind = std::move(kind);
  return operation;
}

std::vector<std::string> destinations(const std::vector<PlanOperation>& operations) {
  std::vector<std::string> out;
  for (const auto& operation : operations)
    out.push_back(operation.destinationRelativePath);
  return out;
}

TEST(PlanOrder, OperationsFollowTheNameOrderAndAreNumbered) {
  std::vector<PlanOperation> operations = {op("Metadata/Event/{e}.xml", "event_xml"),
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
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(operations[i].id, "op-" + std::to_string(i + 1));
  }
}

TEST(PlanOrder, SamplesAreTheFirstOperations) {
  std::vector<PlanOperation> operations;
  for (int i = 0; i < 41; ++i)
    operations.push_back(op("Assets/" + std::to_string(1000 + i)));
  sort_and_number_operations(operations);
  const auto samples = first_operations(operations, PLAN_SAMPLE_LIMIT);
  ASSERT_EQ(samples.size(), 40u);
  EXPECT_EQ(samples.back().id, "op-40");
  EXPECT_EQ(operations.back().id, "op-41");
  EXPECT_EQ(first_operations(std::vector<PlanOperation>(3), PLAN_SAMPLE_LIMIT).size(), 3u);
}

TEST(PlanOrder, SkippedItemsRankByCodeAndKeepTheirOrder) {
  std::vector<SkippedItem> items;
  const char* codes[] = {"donor_direct_incomplete",
                         "x",
                         "destination_conflict",
                         "event_references_missing",
                         "y",
                         "automation_left_out",
                         "destination_conflict",
                         "donor_source_missing"};
  int n = 0;
  for (const char* code : codes)
    items.push_back({code, std::to_string(n++), {}, "", {}});
  sort_skipped_items(items);
  std::vector<std::string> order;
  for (const auto& item : items)
    order.push_back(item.code + "#" + item.eventPath);
  EXPECT_EQ(order, (std::vector<std::string>{"event_references_missing#3", "automation_left_out#5",
                                             "destination_conflict#2", "destination_conflict#6",
                                             "x#1", "y#4", "donor_source_missing#7",
                                             "donor_direct_incomplete#0"}));
}

TEST(PlanOrder, LeftBehindItemsRankByKindAndReason) {
  std::vector<LeftBehindItem> items = {
      {"AudioTable", "k", "", "no_table", {}, false},
      {"Bank", "b", "", "kept_new", {}, false},
      {"Event", "e1", "", "moved", {}, false},
      {"Event", "e2", "", "kept_routing", {}, false},
      {"Event", "e3", "", "without_automation", {}, false},
      {"Event", "e4", "", "needs_missing", {}, false},
  };
  sort_left_behind_items(items);
  std::vector<std::string> names;
  for (const auto& item : items)
    names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"e4", "e2", "e3", "e1", "b", "k"}));
}

TEST(PlanOrder, ApplyWritesByKindThenName) {
  const std::vector<PlanOperation> operations = {op("Assets/Z.wav", "audio_table_file"),
                                                 op("b.xml", "event_xml"),
                                                 op("c.pdc", "cache_pdc"),
                                                 op("x", "copy"),
                                                 op("a.xml", "event_xml"),
                                                 op("B.xml", "Event_Xml")};
  std::vector<std::string> order;
  for (const PlanOperation* operation : apply_operation_order(operations)) {
    order.push_back(operation->destinationRelativePath);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"a.xml", "b.xml", "c.pdc", "Assets/Z.wav", "B.xml", "x"}));
}

TEST(RankTables, FileKindOrder) {
  EXPECT_EQ(FILE_KIND_ORDER("event_xml"), 0);
  EXPECT_EQ(FILE_KIND_ORDER("user_object"), 1);
  EXPECT_EQ(FILE_KIND_ORDER("audiofile_metadata"), 2);
  EXPECT_EQ(FILE_KIND_ORDER("cache_pdc"), 3);
  EXPECT_EQ(FILE_KIND_ORDER("direct_asset"), 4);
  EXPECT_EQ(FILE_KIND_ORDER("audio_table_file"), 5);
  EXPECT_EQ(FILE_KIND_ORDER("copy"), 6);
  EXPECT_EQ(FILE_KIND_ORDER("Event_XML"), 6);  // exact, case-sensitive
  EXPECT_EQ(FILE_KIND_ORDER(""), 6);
}

TEST(RankTables, SkippedItemsByCode) {
  std::vector<std::string> codes{"x", "donor_direct_incomplete", "event_references_missing", "y"};
  std::ranges::stable_sort(codes, [](const std::string& a, const std::string& b) {
    return ISSUE_CODE_ORDER(a) < ISSUE_CODE_ORDER(b);
  });
  EXPECT_EQ(codes, (std::vector<std::string>{"event_references_missing", "x", "y",
                                             "donor_direct_incomplete"}));
  EXPECT_EQ(ISSUE_CODE_ORDER("automation_left_out"), 1);
  EXPECT_EQ(ISSUE_CODE_ORDER("destination_conflict"), 2);
}

TEST(RankTables, LeftBehindItems) {
  struct Item {
    std::string kind;
    std::string reason;
  };
  std::vector<Item> items{{"AudioTable", "a"},
                          {"Bank", "b"},
                          {"Event", "kept_routing"},
                          {"Event", "other"},
                          {"Event", "without_automation"},
                          {"Event", "needs_missing"}};
  std::ranges::stable_sort(items, [](const Item& a, const Item& b) {
    return LEFT_BEHIND_ORDER(a.kind, a.reason) < LEFT_BEHIND_ORDER(b.kind, b.reason);
  });
  std::vector<std::string> order;
  for (const Item& i : items)
    order.push_back(i.kind + ":" + i.reason);
  EXPECT_EQ(order, (std::vector<std::string>{"Event:needs_missing", "Event:kept_routing",
                                             "Event:without_automation", "Event:other", "Bank:b",
                                             "AudioTable:a"}));
}

TEST(RankTables, ApplyOrderIsKindThenDestinationName) {
  struct Operation {
    std::string kind;
    std::string destination;
  };
  std::vector<Operation> operations{{"audio_table_file", "Assets/t.wav"},
                                    {"event_xml", "Metadata/Event/b.xml"},
                                    {"cache_pdc", ".cache/x.pdc"},
                                    {"copy", "z"},
                                    {"event_xml", "Metadata/Event/A.xml"}};
  std::ranges::stable_sort(operations, [](const Operation& a, const Operation& b) {
    const int ra = FILE_KIND_ORDER(a.kind);
    const int rb = FILE_KIND_ORDER(b.kind);
    if (ra != rb) return ra < rb;
    return compare_names(a.destination, b.destination) < 0;
  });
  std::vector<std::string> order;
  for (const Operation& o : operations)
    order.push_back(o.kind + " " + o.destination);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "event_xml Metadata/Event/A.xml", "event_xml Metadata/Event/b.xml",
                       "cache_pdc .cache/x.pdc", "audio_table_file Assets/t.wav", "copy z"}));
}

}  // namespace
}  // namespace tolvaric::fmod
