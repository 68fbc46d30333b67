/*
 * These tests pin down the two steps that turn a JSON event selection into the form compared and
 * queried later. Reading accepts an object, a positional array or null, and reports a wrong shape
 * as an error text. Normalising then cleans the lists, settles the mode and works out whether the
 * selection is active. The reading tests check raw values, untouched by any cleaning, while the
 * normalising tests mostly build their input by hand, so a failure points at one step.
 */
#include "fmod/plan/event_selection.h"
#include "support/json.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

using Texts = std::vector<std::string>;

EventSelection read_ok(const char* json_text) {
  auto read = read_event_selection(Json::parse(json_text));
  // The conditional keeps error() from being called on a read that succeeded, where there is no
  // error to fetch.
  EXPECT_TRUE(read.has_value()) << json_text << ": " << (read ? "" : read.error());
  // A failed read and a JSON null both end here with a default selection, so the caller can go on
  // comparing fields after the failure is recorded.
  if (!read || !*read) return {};
  return **read;
}

TEST(ReadEventSelection, ReadsTheObjectAndTheArrayForms) {
  // Keys match by exact case, so "BankIds" neither overrides nor duplicates "bankIds", and an
  // unknown key may hold a value of any type. The spaces in " x " survive because reading does no
  // trimming.
  EventSelection from_object =
      read_ok(R"({"bankIds":["b1"],"BankIds":["ignored"],"other":5,"mode":"banks","leaveOut":null,)"
              R"("replacePaths":[" x "]})");
  EXPECT_EQ(from_object.bankIds, Texts{"b1"});
  EXPECT_EQ(from_object.bankNames, std::nullopt);
  EXPECT_EQ(from_object.mode, "banks");
  EXPECT_EQ(from_object.leaveOut, std::nullopt);
  EXPECT_EQ(from_object.replacePaths, Texts{" x "});

  // Position picks the field: the first element is bankIds and the fourth is mode. An array that
  // stops early leaves the remaining fields unset.
  EventSelection from_array = read_ok(R"([["b1"], null, null, "banks"])");
  EXPECT_EQ(from_array.bankIds, Texts{"b1"});
  EXPECT_EQ(from_array.mode, "banks");
  EXPECT_EQ(from_array.excludedEventPaths, std::nullopt);

  EXPECT_EQ(read_ok("[]"), EventSelection{});
  EXPECT_EQ(read_ok("{}"), EventSelection{});
  // Null reads successfully but holds no selection, whereas "{}" and "[]" give one with every
  // field unset.
  auto null_read = read_event_selection(Json(nullptr));
  ASSERT_TRUE(null_read.has_value());
  EXPECT_FALSE(null_read->has_value());
}

TEST(ReadEventSelection, ReportsTheReadersErrorTexts) {
  struct Case {
    const char* json;
    const char* error;
  };
  // The texts are compared whole, so 2.0 must keep its decimal and quotes inside a string must
  // come out escaped. The eight-element array would also fail on its first element, a number where
  // a list belongs, so its text shows that length is judged first.
  const Case cases[] = {
      {R"({"bankIds":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"bankIds":[-3]})", "invalid type: integer `-3`, expected a string"},
      {R"({"bankIds":[1.5]})", "invalid type: floating point `1.5`, expected a string"},
      {R"({"bankIds":[2.0]})", "invalid type: floating point `2.0`, expected a string"},
      {R"({"bankIds":"a"})", "invalid type: string \"a\", expected a sequence"},
      {R"({"bankIds":{}})", "invalid type: map, expected a sequence"},
      {R"({"leaveOut":[null]})", "invalid type: null, expected a string"},
      {R"({"mode":true})", "invalid type: boolean `true`, expected a string"},
      {R"({"mode":["banks"]})", "invalid type: sequence, expected a string"},
      {R"([1,2,3,4,5,6,7,8])", "invalid length 8, expected fewer elements in array"},
      {R"([null,null,null,5])", "invalid type: integer `5`, expected a string"},
      {R"("banks")", "invalid type: string \"banks\", expected struct EventSelection"},
      {R"("say \"hi\"")", R"(invalid type: string "say \"hi\"", expected struct EventSelection)"},
      {R"(42)", "invalid type: integer `42`, expected struct EventSelection"},
      {R"(false)", "invalid type: boolean `false`, expected struct EventSelection"},
  };
  for (const auto& c : cases) {
    auto read = read_event_selection(Json::parse(c.json));
    ASSERT_FALSE(read.has_value()) << c.json;
    EXPECT_EQ(read.error(), c.error) << c.json;
  }
}

TEST(NormalizeEventSelection, NormalisesEachListByItsOwnRule) {
  EventSelection raw;
  raw.mode = "banks";
  // Case, outer spaces and outer slashes are dropped before duplicates are sought, so the first
  // three collapse into "master" and the blank entries vanish.
  raw.bankIds = Texts{"Master", "master ", "/MASTER/", "", "   ", "Other"};
  raw.bankNames = Texts{"B", "a"};
  raw.eventPathPrefixes = Texts{"Music\\Theme/", "music/theme"};
  // Unlike the bank names, this list comes out sorted as well as lowercased and free of
  // duplicates.
  raw.leaveOut = Texts{"Objects", "AUDIO", "objects"};
  // Backslashes become slashes, so the last two entries both turn into "a/b", which then sorts
  // ahead of "z/y".
  raw.excludedEventPaths = Texts{"z/Y", " a\\B/ ", "A/b"};
  // Case is kept here: the first two entries merge once the leading separator and "./" are gone,
  // but the lowercase spelling stays as a separate path. "/" is reduced to nothing and dropped
  // like the empty entry.
  raw.replacePaths = Texts{R"(\Metadata\Group\{X}.xml)", "./Metadata/Group/{X}.xml",
                           "metadata/group/{x}.xml", "/", ""};
  const NormalizedEventSelection n = normalize_event_selection(raw);
  EXPECT_EQ(n.mode, SelectionMode::Banks);
  EXPECT_EQ(n.bankIds, (Texts{"master", "other"}));
  EXPECT_EQ(n.bankNames, (Texts{"b", "a"}));  // input order, not sorted
  EXPECT_EQ(n.eventPathPrefixes, Texts{"music/theme"});
  EXPECT_EQ(n.leaveOut, (Texts{"audio", "objects"}));
  EXPECT_EQ(n.excludedEventPaths, (Texts{"a/b", "z/y"}));
  EXPECT_EQ(n.replacePaths, (Texts{"Metadata/Group/{X}.xml", "metadata/group/{x}.xml"}));
  EXPECT_TRUE(n.active);
}

TEST(NormalizeEventSelection, ModeAndActiveFlag) {
  struct Case {
    std::optional<std::string> mode;
    Texts bankIds;
    Texts bankNames;
    Texts prefixes;
    const char* expected_mode;
    bool active;
  };
  // Only the exact mode texts count; "Banks", " banks" and an absent mode all fall back to "all",
  // which is inactive whatever the lists hold. Otherwise the mode's own lists decide after
  // cleaning: under "event_folders" the bank id "a" does not help, and "//" and " " leave no
  // prefix, so the selection is inactive.
  const Case cases[] = {
      {std::nullopt, {"a"}, {}, {"x"}, "all", false},
      {"all", {"a"}, {}, {}, "all", false},
      {"Banks", {"a"}, {}, {}, "all", false},
      {" banks", {"a"}, {}, {}, "all", false},
      {"banks", {"", "  "}, {}, {}, "banks", false},
      {"banks", {}, {"Voice"}, {}, "banks", true},
      {"banks", {"id"}, {}, {}, "banks", true},
      {"event_folders", {"a"}, {}, {"//", " "}, "event_folders", false},
      {"event_folders", {}, {}, {"Music"}, "event_folders", true},
  };
  for (const auto& c : cases) {
    EventSelection raw;
    raw.mode = c.mode;
    raw.bankIds = c.bankIds;
    raw.bankNames = c.bankNames;
    raw.eventPathPrefixes = c.prefixes;
    const auto n = normalize_event_selection(raw);
    EXPECT_EQ(to_text(n.mode), c.expected_mode) << c.mode.value_or("<none>");
    EXPECT_EQ(n.active, c.active) << c.mode.value_or("<none>");
  }
}

TEST(NormalizeEventSelection, EmptyFormsCompareEqual) {
  EventSelection only_all;
  only_all.mode = "all";
  const auto absent = normalize_event_selection(std::nullopt);
  EXPECT_EQ(absent, normalize_event_selection(EventSelection{}));
  EXPECT_EQ(absent, normalize_event_selection(only_all));
  EventSelection excluded;
  // The mode is still "all" here, yet the exclusion alone must make the result unequal to an
  // absent selection.
  excluded.excludedEventPaths = Texts{"a"};
  EXPECT_NE(absent, normalize_event_selection(excluded));
  EventSelection leave;
  leave.leaveOut = Texts{"Edited_Events"};
  // The lowercase name is found because normalising lowercased the entry "Edited_Events".
  EXPECT_TRUE(leave_out_contains(normalize_event_selection(leave), "edited_events"));
  EXPECT_FALSE(leave_out_contains(absent, "audio"));
}

}  // namespace
}  // namespace tolvaric::fmod
