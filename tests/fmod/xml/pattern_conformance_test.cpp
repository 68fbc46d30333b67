// Every fixed and per-name pattern run over the edge cases of the text model: Unicode white space
// between tokens, "." against a carriage return, "$" before a final line feed, lazy bodies that
// stop at the first terminator and names holding pattern characters.

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/xml_patterns.h"

namespace tolvaric::fmod {
namespace {

const std::string NBSP = "\xC2\xA0";
const std::string IDEOGRAPHIC_SPACE = "\xE3\x80\x80";
const std::string LINE_SEPARATOR = "\xE2\x80\xA8";
const std::string NEXT_LINE = "\xC2\x85";

using Group = std::optional<std::string>;
const Group ABSENT = std::nullopt;

struct ConformanceCase {
  std::string label;
  std::function<const re2::RE2&()> pattern;
  std::string text;
  // Empty when the pattern must not match; else group 0 (the whole match), then groups 1, 2, ...
  std::vector<Group> groups;
};

// Keeps the per-name pattern alive for the test's duration.
std::function<const re2::RE2&()> per_name(std::function<XmlPattern(std::string_view)> kind,
                                          std::string name) {
  auto holder = std::make_shared<XmlPattern>();
  return [kind, name, holder]() -> const re2::RE2& {
    *holder = kind(name);
    return **holder;
  };
}

std::vector<ConformanceCase> conformance_cases() {
  const auto object = []() -> const re2::RE2& { return object_regex(); };
  const auto destination = []() -> const re2::RE2& { return destination_regex(); };
  const auto rel_indent = []() -> const re2::RE2& { return relationship_indent_regex(); };
  const auto prop_indent = []() -> const re2::RE2& { return property_indent_regex(); };
  const auto next_prop = []() -> const re2::RE2& { return next_property_regex(); };
  const auto next_rel = []() -> const re2::RE2& { return next_relationship_regex(); };
  const auto object_end = []() -> const re2::RE2& { return object_end_regex(); };
  const auto event_opening = []() -> const re2::RE2& { return event_opening_regex(); };
  const auto track = []() -> const re2::RE2& { return automation_track_regex(); };
  const auto empty_tracks = []() -> const re2::RE2& { return empty_automation_tracks_regex(); };
  const auto prop_value = [](std::string name) { return per_name(property_value_regex, name); };
  const auto property = [](std::string name) { return per_name(property_block_regex, name); };
  const auto object_block = [](std::string name) { return per_name(object_block_regex, name); };
  const auto relationship = [](std::string name) {
    return per_name(relationship_block_regex, name);
  };
  const auto rel_body = [](std::string name) { return per_name(relationship_body_regex, name); };

  return {
      // OBJECT_REGEX
      {"object self-closing",
       object,
       R"(<object class="A" id="{1}"/>)",
       {R"(<object class="A" id="{1}"/>)", "A", "{1}", ABSENT}},
      {"object self-closing with space",
       object,
       R"(x<object class="A" id="{1}" />y)",
       {R"(<object class="A" id="{1}" />)", "A", "{1}", ABSENT}},
      {"object no-break space between tokens",
       object,
       "<object" + NBSP + "class=\"A\"" + IDEOGRAPHIC_SPACE + "id=\"1\">b</object>",
       {"<object" + NBSP + "class=\"A\"" + IDEOGRAPHIC_SPACE + "id=\"1\">b</object>", "A", "1",
        "b"}},
      {"object line separator before self-close",
       object,
       R"(<object class="A" id="1")" + LINE_SEPARATOR + "/>",
       {R"(<object class="A" id="1")" + LINE_SEPARATOR + "/>", "A", "1", ABSENT}},
      {"object lazy body stops at first close",
       object,
       R"(<object class="A" id="1">a</object><object class="B" id="2">b</object>)",
       {R"(<object class="A" id="1">a</object>)", "A", "1", "a"}},
      {"object empty body",
       object,
       R"(<object class="A" id="1"></object>)",
       {R"(<object class="A" id="1"></object>)", "A", "1", ""}},
      {"object body keeps CRLF",
       object,
       "<object class=\"A\" id=\"1\">\r\n\t<x/>\r\n</object>\r\n",
       {"<object class=\"A\" id=\"1\">\r\n\t<x/>\r\n</object>", "A", "1", "\r\n\t<x/>\r\n"}},
      {"object id before class", object, R"(<object id="1" class="A">x</object>)", {}},
      {"object without white space", object, R"(<objectclass="A" id="1"/>)", {}},
      {"object unclosed then self-closing",
       object,
       R"(<object class="A" id="1"><object class="B" id="2"/>)",
       {R"(<object class="B" id="2"/>)", "B", "2", ABSENT}},
      {"object extra attribute", object, R"(<object class="A" id="1" x="y"/>)", {}},

      // DESTINATION_REGEX
      {"destination dot matches carriage return",
       destination,
       "<destination>a\rb</destination>",
       {"<destination>a\rb</destination>", "a\rb"}},
      {"destination never spans a line feed", destination, "<destination>a\nb</destination>", {}},
      {"destination lazy",
       destination,
       "<destination>a</destination><destination>b</destination>",
       {"<destination>a</destination>", "a"}},
      {"destination empty",
       destination,
       "<destination></destination>",
       {"<destination></destination>", ""}},

      // RELATIONSHIP_INDENT_REGEX and PROPERTY_INDENT_REGEX
      {"relationship indent tabs",
       rel_indent,
       "x\n\t\t<relationship name=\"a\">",
       {"\n\t\t<relationship", "\t\t"}},
      {"relationship indent keeps blank lines",
       rel_indent,
       "x\n\n\t<relationship",
       {"\n\n\t<relationship", "\n\t"}},
      {"relationship indent no-break space",
       rel_indent,
       "x\n" + NBSP + "<relationship",
       {"\n" + NBSP + "<relationship", NBSP}},
      {"relationship indent empty", rel_indent, "x\n<relationship", {"\n<relationship", ""}},
      {"relationship indent needs a line feed", rel_indent, "\t<relationship", {}},
      {"property indent with CR", prop_indent, "x\r\n\t\t<property", {"\n\t\t<property", "\t\t"}},
      {"property indent next line character",
       prop_indent,
       "x\n" + NEXT_LINE + "<property",
       {"\n" + NEXT_LINE + "<property", NEXT_LINE}},

      // NEXT_PROPERTY_REGEX and NEXT_RELATIONSHIP_REGEX
      {"next property", next_prop, "a <property name=\"x\">", {"<property name="}},
      {"next property no-break space",
       next_prop,
       "<property" + NBSP + "name=",
       {"<property" + NBSP + "name="}},
      {"next property needs white space", next_prop, "<propertyname=", {}},
      {"next relationship tab", next_rel, "<relationship\tname=\"a\"", {"<relationship\tname="}},
      {"next relationship other element", next_rel, "<relationships name=", {}},

      // OBJECT_END_REGEX
      {"object end", object_end, "a\n\t</object>", {"\n\t</object>"}},
      {"object end not before final line feed", object_end, "a\n</object>\n", {}},
      {"object end not before other text", object_end, "a</object>x", {}},
      {"object end only the last tag", object_end, "</object></object>", {"</object>"}},
      {"object end no-break space", object_end, "a" + NBSP + "</object>", {NBSP + "</object>"}},

      // EVENT_OPENING_REGEX
      {"event opening",
       event_opening,
       R"(<object class="Event" id="{1}">)",
       {R"(<object class="Event" id="{1}")"}},
      {"event opening loose spacing",
       event_opening,
       "<object  class=\"Event\"\n id=\"x\"/>",
       {"<object  class=\"Event\"\n id=\"x\""}},
      {"event opening only at text start",
       event_opening,
       "\n<object class=\"Event\" id=\"1\">",
       {}},
      {"event opening other class", event_opening, R"(<object class="EventX" id="1">)", {}},

      // AUTOMATION_TRACK_REGEX
      {"automation track with CRLF",
       track,
       "\t\t<object class=\"AutomationTrack\" id=\"{t}\">\r\n\t\t\t<r/>\r\n\t\t</object>\r\nNEXT",
       {"\t\t<object class=\"AutomationTrack\" id=\"{t}\">\r\n\t\t\t<r/>\r\n\t\t</object>\r\n",
        "{t}", "\r\n\t\t\t<r/>\r\n\t\t"}},
      {"automation track lazy",
       track,
       "<object class=\"AutomationTrack\" id=\"1\">a</object>"
       "<object class=\"AutomationTrack\" id=\"2\">b</object>",
       {R"(<object class="AutomationTrack" id="1">a</object>)", "1", "a"}},
      {"automation track leading no-break space not taken",
       track,
       NBSP + R"(<object class="AutomationTrack" id="1">a</object>)",
       {R"(<object class="AutomationTrack" id="1">a</object>)", "1", "a"}},
      {"automation track self-closing", track, R"(<object class="AutomationTrack" id="1" />)", {}},

      // EMPTY_AUTOMATION_TRACKS_REGEX
      {"empty automation tracks",
       empty_tracks,
       "\t\t<relationship name=\"automationTracks\">\n\t\t</relationship>\nX",
       {"\t\t<relationship name=\"automationTracks\">\n\t\t</relationship>\n"}},
      {"empty automation tracks CRLF",
       empty_tracks,
       "\t<relationship name=\"automationTracks\">\r\n\t</relationship>\r\n",
       {"\t<relationship name=\"automationTracks\">\r\n\t</relationship>\r\n"}},
      {"empty automation tracks no-break space",
       empty_tracks,
       "<relationship name=\"automationTracks\">" + NBSP + "</relationship>",
       {"<relationship name=\"automationTracks\">" + NBSP + "</relationship>"}},
      {"automation tracks with a destination",
       empty_tracks,
       "<relationship name=\"automationTracks\"><destination>1</destination></relationship>",
       {}},

      // prop-value:
      {"prop-value raw entities",
       prop_value("name"),
       "<property name=\"name\">\n\t<value>a &amp; b</value>\n</property>",
       {"<property name=\"name\">\n\t<value>a &amp; b</value>", "a &amp; b"}},
      {"prop-value multi-line",
       prop_value("name"),
       "<property name=\"name\"><value>a\r\nb</value></property>",
       {"<property name=\"name\"><value>a\r\nb</value>", "a\r\nb"}},
      {"prop-value self-closing value",
       prop_value("name"),
       "<property name=\"name\">\n\t<value/>\n</property>",
       {}},
      {"prop-value no-break space",
       prop_value("name"),
       "<property" + NBSP + "name=\"name\">" + NBSP + "<value>v</value>",
       {"<property" + NBSP + "name=\"name\">" + NBSP + "<value>v</value>", "v"}},
      {"prop-value lazy",
       prop_value("n"),
       R"(<property name="n"><value>1</value></property><property name="n"><value>2</value>)",
       {"<property name=\"n\"><value>1</value>", "1"}},
      {"prop-value name with dot literal",
       prop_value("a.b"),
       R"(<property name="aXb"><value>1</value><property name="a.b"><value>2</value>)",
       {"<property name=\"a.b\"><value>2</value>", "2"}},
      {"prop-value name with parentheses",
       prop_value("x(1)"),
       "<property name=\"x1\"><value>1</value>",
       {}},

      // property:
      {"property block",
       property("name"),
       "\t\t<property name=\"name\">\n\t\t\t<value>v</value>\n\t\t</property>\n",
       {"<property name=\"name\">\n\t\t\t<value>v</value>\n\t\t</property>"}},
      {"property block lazy",
       property("n"),
       "<property name=\"n\"><value>1</value></property><property name=\"n\"><value>2</value>"
       "</property>",
       {"<property name=\"n\"><value>1</value></property>"}},
      {"property block name with dollar",
       property("$1"),
       "<property name=\"1\"><value>1</value></property>",
       {}},

      // object-block:
      {"object-block self-closing",
       object_block("MixerInput"),
       R"(<object class="MixerInput" id="{m}" />)",
       {R"(<object class="MixerInput" id="{m}" />)", "{m}"}},
      {"object-block lazy",
       object_block("MixerInput"),
       "<object class=\"Event\" id=\"e\"></object><object class=\"MixerInput\" id=\"1\">a</object>"
       "<object class=\"MixerInput\" id=\"2\">b</object>",
       {R"(<object class="MixerInput" id="1">a</object>)", "1"}},
      {"object-block class with pattern characters",
       object_block("x(1)"),
       "<object class=\"x1\" id=\"1\"/><object class=\"x(1)\" id=\"2\"/>",
       {"<object class=\"x(1)\" id=\"2\"/>", "2"}},

      // relationship:
      {"relationship block",
       relationship("folder"),
       "<relationship name=\"folder\">\n\t<destination>f</destination>\n</relationship>\n",
       {"<relationship name=\"folder\">\n\t<destination>f</destination>\n</relationship>"}},
      {"relationship block lazy",
       relationship("b"),
       R"(<relationship name="b">1</relationship><relationship name="b">2</relationship>)",
       {"<relationship name=\"b\">1</relationship>"}},
      {"relationship name with backslash",
       relationship("\\1"),
       "<relationship name=\"1\"></relationship>",
       {}},

      // rel-body:
      {"rel-body",
       rel_body("banks"),
       "<relationship" + NBSP +
           "name=\"banks\">\r\n<destination>b</destination>\r\n</relationship>",
       {"<relationship" + NBSP +
            "name=\"banks\">\r\n<destination>b</destination>\r\n</relationship>",
        "\r\n<destination>b</destination>\r\n"}},
      {"rel-body name with star",
       rel_body("a*"),
       "<relationship name=\"aaa\">x</relationship>",
       {}},
  };
}

TEST(XmlPatternConformance, EveryPatternOnTheEdgeCases) {
  for (const ConformanceCase& c : conformance_cases()) {
    SCOPED_TRACE(c.label);
    const re2::RE2& re = c.pattern();
    std::optional<RegexMatch> match = find_first_match(re, c.text);
    if (c.groups.empty()) {
      EXPECT_FALSE(match.has_value());
      continue;
    }
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(static_cast<int>(c.groups.size()), 1 + re.NumberOfCapturingGroups());
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
      const std::string_view got = match->groups[i];
      if (!c.groups[i]) {
        EXPECT_EQ(got.data(), nullptr) << "group " << i << " should be absent";
      } else {
        EXPECT_NE(got.data(), nullptr) << "group " << i << " should take part";
        EXPECT_EQ(got, *c.groups[i]) << "group " << i;
      }
    }
  }
}

// The whole-match search skips RE2's submatch pass; it must still find the very span that group 0
// of the full search finds, from every start, for every pattern and edge case above.
TEST(XmlPatternConformance, WholeMatchSearchFindsGroupZeroFromEveryStart) {
  std::vector<ConformanceCase> cases = conformance_cases();
  // Long lazy bodies over several objects, where the submatch pass does the most work.
  const std::string objects =
      "<objects>\n\t<object class=\"Event\" id=\"{e}\">\n\t\t<property name=\"name\">\n"
      "\t\t\t<value>n</value>\n\t\t</property>\n\t</object>\n\t<object class=\"MixerInput\" "
      "id=\"{m}\">\n\t\t<relationship name=\"output\">\n\t\t\t<destination>{o}</destination>\n"
      "\t\t</relationship>\n\t</object>\n\t<object class=\"Event\" id=\"{f}\" />\n</objects>";
  const auto object_block = [](std::string name) { return per_name(object_block_regex, name); };
  const auto relationship = [](std::string name) {
    return per_name(relationship_block_regex, name);
  };
  cases.push_back({"event blocks", object_block("Event"), objects, {}});
  cases.push_back({"mixer input block", object_block("MixerInput"), objects, {}});
  cases.push_back({"output relationship", relationship("output"), objects, {}});
  for (std::size_t i = cases.size() - 3; i < cases.size(); ++i) {
    ASSERT_TRUE(find_first_match(cases[i].pattern(), objects).has_value()) << cases[i].label;
  }
  for (const ConformanceCase& c : cases) {
    SCOPED_TRACE(c.label);
    const re2::RE2& re = c.pattern();
    for (std::size_t start = 0; start <= c.text.size() + 1; ++start) {
      SCOPED_TRACE(start);
      const std::optional<RegexMatch> full = find_first_match(re, c.text, start);
      const std::optional<std::string_view> whole = find_first_whole_match(re, c.text, start);
      ASSERT_EQ(whole.has_value(), full.has_value());
      if (!full) continue;
      EXPECT_EQ(whole->data(), full->groups[0].data());
      EXPECT_EQ(whole->size(), full->groups[0].size());
    }
  }
}

TEST(XmlReplace, ReplacementTextIsInsertedLiterally) {
  const re2::RE2& re = next_property_regex();
  const std::string text = R"(a<property name="x"><property name="y">)";
  EXPECT_EQ(replace_first_match(re, text, "$1\\1\\0&"), "a$1\\1\\0&\"x\"><property name=\"y\">");
  EXPECT_EQ(replace_all_matches(re, text, "$1\\1"), "a$1\\1\"x\">$1\\1\"y\">");
  EXPECT_EQ(replace_first_match(re, "nothing", "$1"), "nothing");
  EXPECT_EQ(replace_all_matches(re, "nothing", "$1"), "nothing");
}

TEST(XmlReplace, FindFirstHonoursTheStartButKeepsTextAnchors) {
  const std::string text = R"(<object class="Event" id="1"/><object class="Event" id="2"/>)";
  // "^" refers to the whole text, so a search that starts later finds nothing.
  EXPECT_TRUE(find_first_match(event_opening_regex(), text, 0).has_value());
  EXPECT_FALSE(find_first_match(event_opening_regex(), text, 1).has_value());
  std::optional<RegexMatch> second = find_first_match(object_regex(), text, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ((*second)[2], "2");
}

}  // namespace
}  // namespace tolvaric::fmod
