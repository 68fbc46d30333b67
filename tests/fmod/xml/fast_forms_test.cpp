// The fast forms (opening tag by expression, closing tag by substring search) against the exact
// expressions they stand in for, on texts stitched from the fragments that trip them up.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/regex_match.h"
#include "fmod/xml/tag_scan.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_patterns.h"
#include "fmod/xml/xml_readers.h"

namespace tolvaric::fmod {
namespace {

struct Span {
  std::size_t offset;
  std::size_t size;
  bool operator==(const Span&) const = default;
};

Span span_of(std::string_view part, std::string_view text) {
  if (part.data() == nullptr) return {std::string::npos, 0};
  return {static_cast<std::size_t>(part.data() - text.data()), part.size()};
}

std::string stitch(std::mt19937& rng, const std::vector<std::string>& fragments, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  std::string text;
  for (int i = 0; i < count; ++i)
    text += fragments[pick(rng)];
  return text;
}

TEST(FastForms, ParseObjectsEqualsTheObjectRegexWalk) {
  const std::vector<std::string> fragments = {
      R"(<object class="A" id="{1}">)",
      R"(<object class="B" id="{2}"/>)",
      R"(<object class="C" id="{3}" />)",
      // Split where the hex escape ends, before letters it would read as hex digits.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "<object\xC2\xA0"
      "class=\"D\"\xE3\x80\x80id=\"{4}\">",
      "<object class=\"E\" id=\"{5}\"\n/>",
      R"(<object id="{6}" class="F">)",
      R"(<object class="" id="{7}">)",
      R"(<object class="G" id="{8}" x>)",
      R"(<object class="H" id="{9}" >)",
      "<object\t\r\nclass=\"I\"\xE2\x80\xA8id=\"\xC3\xA7\" \xC2\x85/>",
      R"(<object class="J" id=""/>)",
      R"(<object class="K"id="{k}"/>)",
      "<object class=\"L",
      "\"",
      "</object>",
      "</object",
      "<object",
      "\r\n\t",
      "\xC2\xA0",
      "<property name=\"name\"><value>v</value></property>",
      "text \"quoted\" ",
  };
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = stitch(rng, fragments, 1 + round % 12);
    const std::vector<XmlObject> fast = parse_objects(text);
    const std::vector<XmlObject> exact = parse_objects_with_object_regex(text);
    ASSERT_EQ(fast.size(), exact.size()) << text;
    for (std::size_t i = 0; i < fast.size(); ++i) {
      ASSERT_EQ(span_of(fast[i].class_name, text), span_of(exact[i].class_name, text)) << text;
      ASSERT_EQ(span_of(fast[i].id, text), span_of(exact[i].id, text)) << text;
      ASSERT_EQ(fast[i].body, exact[i].body) << text;
      if (!fast[i].body.empty()) {
        ASSERT_EQ(span_of(fast[i].body, text), span_of(exact[i].body, text)) << text;
      }
    }
  }
}

TEST(FastForms, DestinationScanEqualsTheDestinationRegexWalk) {
  const std::vector<std::string> fragments = {
      "<destination>", "</destination>", "{id}",     "\n", "\r", "\r\n", "\t",
      "<destination",  "</destination",  "\xC2\x85",
  };
  std::mt19937 rng(99);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = stitch(rng, fragments, 1 + round % 14);
    std::vector<Span> fast;
    for_each_destination(text, [&](std::string_view d) { fast.push_back(span_of(d, text)); });
    std::vector<Span> exact;
    for_each_match(destination_regex(), text,
                   [&](const RegexMatch& m) { exact.push_back(span_of(m.groups[1], text)); });
    ASSERT_EQ(fast, exact) << text;
  }
}

TEST(FastForms, RelationshipScanEqualsTheRelBodyRegexWalk) {
  const std::vector<std::string> fragments = {
      "<relationship name=\"a.b\">",
      "<relationship name=\"aXb\">",
      "<relationship\xC2\xA0name=\"a.b\">",
      "<relationship\nname=\"a.b\">",
      "<relationshipname=\"a.b\">",
      "<relationship name=\"a.b\" >",
      "<relationship name=\"a.bc\">",
      "<relationship",
      "</relationship>",
      "</relationship",
      "<destination>x</destination>",
      "\r\n",
  };
  const XmlPattern exact_pattern = relationship_body_regex("a.b");
  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = stitch(rng, fragments, 1 + round % 12);
    std::vector<Span> fast;
    for_each_relationship_body(text, "a.b",
                               [&](std::string_view body) { fast.push_back(span_of(body, text)); });
    std::vector<Span> exact;
    for_each_match(*exact_pattern, text,
                   [&](const RegexMatch& m) { exact.push_back(span_of(m.groups[1], text)); });
    ASSERT_EQ(fast, exact) << text;
  }
}

// Runs a first-block scan beside the whole-text search of the expression it stands for, on texts
// stitched from fragments, for each name; returns how many found blocks did not open their text.
// The scan stands for the match's group `group` (0: the whole match).
template <typename Scan, typename Expression>
std::size_t expect_scan_equals_expression(const std::vector<std::string>& fragments,
                                          std::initializer_list<std::string_view> names,
                                          Scan&& scan, Expression&& expression, int group = 0) {
  std::size_t later = 0;
  for (const std::string_view name : names) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 4000; ++round) {
      const std::string text = stitch(rng, fragments, 1 + round % 14);
      const std::optional<std::string_view> fast = scan(name, text);
      const std::optional<RegexMatch> match = find_first_match(*expression(name), text);
      EXPECT_EQ(fast.has_value(), match.has_value()) << name << ": " << text;
      if (fast.has_value() != match.has_value()) return later;
      if (!fast) continue;
      const std::string_view exact = match->groups[group];
      EXPECT_EQ(span_of(*fast, text), span_of(exact, text)) << name << ": " << text;
      if (span_of(*fast, text) != span_of(exact, text)) return later;
      later += fast->data() != text.data() ? 1 : 0;
    }
  }
  return later;
}

// The first object block of a class, searched from the last "<object" before the class's first
// attribute, is the block a search of the whole text finds: across every kind of white space the
// expression takes, attributes that stand outside any tag or in a tag of another kind, blocks
// that close themselves, a name the expression must escape, names the hand scan leaves to the
// expression (empty, holding a quote), and broken UTF-8 in the tag, the id and the body (an
// overlong space among them, which a decoder could take for white space).
TEST(FastForms, FirstObjectBlockEqualsTheWholeTextSearch) {
  const std::vector<std::string> fragments = {
      R"(<object class="a.b" id="{1}">)",
      R"(<object class="a.b" id="{2}"/>)",
      "<object class=\"a.b\" id=\"{3}\" \n />",
      // Split where the hex escape ends, before letters it would read as hex digits.
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
      "<object\xC2\xA0"
      "class=\"a.b\"\xE3\x80\x80id=\"{4}\">",
      "<object\xE2\x80\xA8\t class=\"a.b\" id=\"{5}\">",
      "<object\x0B"
      "class=\"a.b\" id=\"{6}\">",
      R"(<objectclass="a.b" id="{7}">)",
      R"(<object class="aXb" id="{8}">)",
      R"(<object class="Other" id="{9}">)",
      R"(<object id="{10}" class="a.b">)",
      R"(<object class="a.b" id="">)",
      R"(class="a.b" id="{11}">)",
      "<value>class=\"a.b\"</value>",
      R"(<object class="" id="{12}"/>)",
      R"(<object class="a"b" id="{13}">)",
      "<object class=\"a.b\" id=\"{\xFE}\"/>",
      "<object\xE0\x80\xA0"
      "class=\"a.b\" id=\"{14}\">",
      "<object class=\"a.b\" id=\"{15}\"\xE0\x80\xA0/>",
      "<object",
      " ",
      "\xC2\x85",
      "\xFF",
      "\xC2",
      "</object>",
      "</object",
      "text",
  };
  const std::size_t later = expect_scan_equals_expression(
      fragments, {"a.b", "", "a\"b"},
      [](std::string_view name, std::string_view text) {
        return find_first_object_block(name, text);
      },
      [](std::string_view name) { return object_block_regex(name); });
  // Most texts hold a block that does not open the text, so the start of the search mattered.
  EXPECT_GT(later, 1000u);
}

// The first relationship block, the first property block and the first property value of a name,
// found by their scans, are what the whole-text searches of their expressions find: openings of
// other names and of no name, every kind of white space, a "</value>" that no "</property>"
// follows, closing tags without an opening, names the scans leave to the expressions, and broken
// UTF-8 in openings and bodies.
TEST(FastForms, FirstRelationshipAndPropertyBlocksAndValuesEqualTheWholeTextSearch) {
  const std::vector<std::string> relationship_fragments = {
      "<relationship name=\"a.b\">",
      "<relationship\xC2\xA0name=\"a.b\">",
      "<relationship\xE2\x80\xA8\tname=\"a.b\">",
      "<relationship\xE0\x80\xA0name=\"a.b\">",
      "<relationshipname=\"a.b\">",
      "<relationship name=\"aXb\">",
      "<relationship name=\"a.b\" >",
      "<relationship name=\"a.bc\">",
      "<relationship name=\"a b\">",
      "<relationship name=\"\">",
      "<destination>{1}</destination>",
      "</relationship>",
      "</relationship",
      "<relationship",
      "\r\n\t",
      "\xC2\x85",
      "\xFF",
      "\xE3\x80",
      "text",
  };
  const std::size_t relationships = expect_scan_equals_expression(
      relationship_fragments, {"a.b", "a b", ""},
      [](std::string_view name, std::string_view text) {
        return find_first_relationship_block(name, text);
      },
      [](std::string_view name) { return relationship_block_regex(name); });
  EXPECT_GT(relationships, 300u);

  const std::vector<std::string> property_fragments = {
      "<property name=\"a.b\">",
      "<property\xC2\xA0name=\"a.b\">",
      "<property\xE0\x80\xA0name=\"a.b\">",
      "<propertyname=\"a.b\">",
      "<property name=\"aXb\">",
      "<property name=\"a b\">",
      "<property name=\"\">",
      "<value>",
      "<value>x</value>",
      "<value>x</value></property>",
      "<property name=\"a.b\">\n\t<value>y</value>\n</property>",
      "</value>",
      "</value>\xE3\x80\x80</property>",
      "</value>\xE0\x80\xA0</property>",
      "</value>x</property>",
      "</property>",
      "</property",
      "<property",
      " ",
      "\n\t",
      "\xFF",
      "text",
  };
  const std::size_t properties = expect_scan_equals_expression(
      property_fragments, {"a.b", "a b", ""},
      [](std::string_view name, std::string_view text) {
        return find_first_property_block(name, text);
      },
      [](std::string_view name) { return property_block_regex(name); });
  EXPECT_GT(properties, 300u);

  // A property's value is group 1 of its own expression; besides, an opening after which white
  // space does not lead to "<value>", values empty and holding tags, and broken sequences in them.
  std::vector<std::string> value_fragments = property_fragments;
  value_fragments.insert(value_fragments.end(), {"<property name=\"a.b\">x", "<value></value>",
                                                 "<value><value>", "\xE3\x80\x80", "\xE3\x80"});
  const std::size_t values = expect_scan_equals_expression(
      value_fragments, {"a.b", "a b", ""},
      [](std::string_view name, std::string_view text) {
        return find_first_property_value(name, text);
      },
      [](std::string_view name) { return property_value_regex(name); }, 1);
  EXPECT_GT(values, 300u);
}

}  // namespace
}  // namespace tolvaric::fmod
