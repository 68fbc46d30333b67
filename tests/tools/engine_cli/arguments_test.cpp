/*
 * Checks parse_arguments and usage_of against small argument definitions built here. Tables of
 * command lines run through parse_arguments: an accepted one is read back through its positionals,
 * value() and has_flag(), a refused one through the exact text of error(). The plain definitions
 * cover options with and without a value, and the two with a mode option add a list of permitted
 * values and a required option. usage_of is compared with whole strings, so spacing, brackets and
 * order all count.
 */
#include "engine_cli/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

// The bool after an option's name says whether it takes a value: label does, light is a bare flag.
const ArgumentDef ANALYZE_LIKE = {{"PROJECT"}, {{"label", true}, {"light", false}}};
const ArgumentDef APPLY_LIKE = {{"TARGET"},
                                {{"mode", true, false, {"copy", "direct"}}, {"output", true}}};
// Differs from APPLY_LIKE only in the second bool of mode, which makes the option required.
const ArgumentDef APPLY_REQUIRED = {{"TARGET"},
                                    {{"mode", true, true, {"copy", "direct"}}, {"output", true}}};

struct ParseCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> positionals;
  // nullopt means the option was not given, which is distinct from the empty string that
  // "--label=" yields.
  std::optional<std::string> label;
  bool light;
};

// An option that takes a value consumes the next argument whatever it looks like: in "/p --label
// --light" the label becomes "--light" and the light flag stays off.
const ParseCase PARSE_CASES[] = {
    {"positional_only", {"/p"}, {"/p"}, std::nullopt, false},
    {"label_with_space", {"/p", "--label", "donor"}, {"/p"}, "donor", false},
    {"label_with_equals", {"--label=donor", "/p"}, {"/p"}, "donor", false},
    {"empty_label_value", {"--label=", "/p"}, {"/p"}, "", false},
    {"value_may_look_like_an_option", {"/p", "--label", "--light"}, {"/p"}, "--light", false},
    {"flag_and_label", {"--light", "/p", "--label", "target"}, {"/p"}, "target", true},
    {"double_dash_ends_options", {"--light", "--", "--label"}, {"--label"}, std::nullopt, true},
    {"single_dash_is_positional", {"-"}, {"-"}, std::nullopt, false},
    {"path_with_spaces_kept_whole", {" my project "}, {" my project "}, std::nullopt, false},
};

class ParseArguments : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseArguments, AcceptsValidCommandLines) {
  const ParseCase& c = GetParam();
  auto parsed = parse_arguments(c.args, ANALYZE_LIKE);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->positionals, c.positionals);
  EXPECT_EQ(parsed->value("label"), c.label);
  EXPECT_EQ(parsed->has_flag("light"), c.light);
}

// gtest accepts only letters, digits and underscores in these names and needs them unique within
// the suite, which binds the name field of each case.
INSTANTIATE_TEST_SUITE_P(EngineCli, ParseArguments, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase {
  const char* name;
  std::vector<std::string> args;
  std::string message;
};

// In unknown_option the trailing "x" would also be a second positional, yet the expected message
// names the option, so that fault takes precedence over the count. The repeated option mixes both
// spellings, which count as the same option.
const FaultCase FAULT_CASES[] = {
    {"no_positional", {}, "expected 1 argument(s), got 0"},
    {"two_positionals", {"/a", "/b"}, "expected 1 argument(s), got 2"},
    {"unknown_option", {"/p", "--lable", "x"}, "unknown option --lable"},
    {"missing_value", {"/p", "--label"}, "option --label needs a value"},
    {"flag_with_value", {"/p", "--light=yes"}, "option --light takes no value"},
    {"repeated_option", {"/p", "--label", "a", "--label=b"}, "option --label given more than once"},
    {"repeated_flag", {"/p", "--light", "--light"}, "option --light given more than once"},
};

class ParseFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ParseFaults, AreReportedAsMessages) {
  const FaultCase& c = GetParam();
  auto parsed = parse_arguments(c.args, ANALYZE_LIKE);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), c.message);
}

INSTANTIATE_TEST_SUITE_P(EngineCli, ParseFaults, ::testing::ValuesIn(FAULT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArgumentUsage, ListsPositionalsThenOptions) {
  // An option's placeholder is its name in capitals, or its permitted values joined by "|" when it
  // has a list; brackets mark what may be left out.
  EXPECT_EQ(usage_of(ANALYZE_LIKE), "PROJECT [--label LABEL] [--light]");
  EXPECT_EQ(usage_of({{"TARGET", "DONOR"}, {}}), "TARGET DONOR");
  EXPECT_EQ(usage_of(APPLY_LIKE), "TARGET [--mode copy|direct] [--output OUTPUT]");
  EXPECT_EQ(usage_of(APPLY_REQUIRED), "TARGET --mode copy|direct [--output OUTPUT]");
}

TEST(ArgumentChoices, AcceptOnlyTheListedValuesAndRequiredOptionsMustBeGiven) {
  struct Case {
    const ArgumentDef* def;
    std::vector<std::string> args;
    std::optional<std::string> mode;  // nullopt with an error
    // Empty when the command line must parse; mode may still be nullopt then, as for a lone "/t"
    // under APPLY_LIKE.
    std::string error;
  };
  // Values are matched exactly, so "Direct" is refused, and so is the empty value that the label
  // option, having no list, accepts.
  const Case cases[] = {
      {&APPLY_LIKE, {"/t", "--mode", "direct"}, "direct", ""},
      {&APPLY_LIKE, {"/t", "--mode=copy"}, "copy", ""},
      {&APPLY_LIKE, {"/t"}, std::nullopt, ""},
      {&APPLY_LIKE, {"/t", "--mode", "Direct"}, std::nullopt, "option --mode must be copy|direct"},
      {&APPLY_LIKE, {"/t", "--mode="}, std::nullopt, "option --mode must be copy|direct"},
      {&APPLY_REQUIRED, {"/t", "--mode", "copy", "--output", "/o"}, "copy", ""},
      {&APPLY_REQUIRED, {"/t", "--output", "/o"}, std::nullopt, "option --mode is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    auto parsed = parse_arguments(c.args, *c.def);
    if (c.error.empty()) {
      ASSERT_TRUE(parsed) << parsed.error();
      EXPECT_EQ(parsed->value("mode"), c.mode);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_EQ(parsed.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace tolvaric::engine_cli
