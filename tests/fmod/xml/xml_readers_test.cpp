#include "fmod/xml/xml_readers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_renderers.h"

namespace tolvaric::fmod {
namespace {

using Strings = std::vector<std::string>;

TEST(ReadPropertyValue, AbsentEmptyAndSelfClosingValuesAreEmpty) {
  struct Case {
    std::string label;
    std::string text;
  };
  const Case cases[] = {
      {"no such property", "<property name=\"other\">\n\t<value>x</value>\n</property>"},
      {"empty value", "<property name=\"name\">\n\t<value></value>\n</property>"},
      {"self-closing value", "<property name=\"name\">\n\t<value/>\n</property>"},
      {"empty text", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_property_value(c.text, "name"), "") << c.label;
}

TEST(ReadPropertyValue, ReturnsTheFirstValueRaw) {
  EXPECT_EQ(read_property_value("<property name=\"name\"><value>R&amp;B\r\n  x </value>", "name"),
            "R&amp;B\r\n  x ");
  const std::string two =
      "<object class=\"A\" id=\"1\"><property name=\"name\"><value>first</value></property>"
      "</object><object class=\"B\" id=\"2\"><property name=\"name\"><value>second</value>"
      "</property></object>";
  EXPECT_EQ(read_property_value(two, "name"), "first");
  // A self-closing value does not stop the search: the next block of the same name answers.
  EXPECT_EQ(read_property_value("<property name=\"n\"><value/></property>"
                                "<property name=\"n\"><value>later</value></property>",
                                "n"),
            "later");
}

TEST(ReadPropertyValue, NamesWithPatternCharactersMatchLiterally) {
  const std::string text =
      "<property name=\"aXb\"><value>wrong</value></property>"
      "<property name=\"x1\"><value>wrong</value></property>"
      "<property name=\"a.b\"><value>dot</value></property>"
      "<property name=\"x(1)\"><value>paren</value></property>";
  EXPECT_EQ(read_property_value(text, "a.b"), "dot");
  EXPECT_EQ(read_property_value(text, "x(1)"), "paren");
  EXPECT_EQ(read_property_value(text, "a*b"), "");
}

TEST(RelationshipDestinations, WalksEverySameNamedBlockInOrder) {
  const std::string text =
      "<relationship name=\"banks\">\n"
      "\t<destination>{b1}</destination>\n"
      "\t<destination></destination>\n"
      "\t<destination>{b2\n}</destination>\n"
      "\t<destination>{b1}</destination>\n"
      "</relationship>\n"
      "<relationship name=\"folder\">\n\t<destination>{f}</destination>\n</relationship>\n"
      "<relationship name=\"banks\">\r\n\t<destination> {b3} </destination>\r\n</relationship>";
  EXPECT_EQ(relationship_destinations(text, "banks"), (Strings{"{b1}", "{b1}", " {b3} "}));
  EXPECT_EQ(relationship_destinations(text, "folder"), (Strings{"{f}"}));
  EXPECT_EQ(relationship_destinations(text, "output"), Strings{});
}

TEST(RelationshipDestinations, DestinationScanMatchesTheDestinationPattern) {
  // A destination that spans a line feed hides no later destination on the next line.
  const std::string content =
      "<destination>a\n<destination>b</destination><destination>c\r</destination>"
      "<destination><destination>d</destination></destination>";
  Strings seen;
  for_each_destination(content, [&](std::string_view d) { seen.emplace_back(d); });
  EXPECT_EQ(seen, (Strings{"b", "c\r", "<destination>d"}));
}

TEST(ParseObjects, SelfClosingObjectsHaveEmptyBodies) {
  const std::string text =
      "<objects>\n<object class=\"A\" id=\"{1}\"/>\n<object class=\"A\" id=\"{1}\" />\n"
      "<object id=\"{2}\" class=\"B\">hidden</object>\n"
      "<object class=\"C\" id=\"{3}\">\n\t<x/>\n</object>\n</objects>";
  const std::vector<XmlObject> objects = parse_objects(text);
  ASSERT_EQ(objects.size(), 3u);
  EXPECT_EQ(objects[0], (XmlObject{"A", "{1}", ""}));
  EXPECT_EQ(objects[1], (XmlObject{"A", "{1}", ""}));
  EXPECT_EQ(objects[2], (XmlObject{"C", "{3}", "\n\t<x/>\n"}));
  // The views point into the caller's text.
  EXPECT_EQ(objects[2].body.data(), text.data() + text.find("\n\t<x/>"));
}

TEST(EventOutputBus, ReadsTheFirstMixerInputOutput) {
  const std::string mixer_with_output =
      "<object class=\"MixerInput\" id=\"{m1}\">\n"
      "\t<relationship name=\"effectChain\"><destination>{fx}</destination></relationship>\n"
      "\t<relationship name=\"output\">\n\t\t<destination>{bus1}</destination>\n"
      "\t\t<destination>{bus2}</destination>\n\t</relationship>\n</object>\n";
  const std::string second_mixer =
      "<object class=\"MixerInput\" id=\"{m2}\">\n\t<relationship name=\"output\">"
      "<destination>{other}</destination></relationship>\n</object>\n";
  EXPECT_EQ(event_output_bus(mixer_with_output + second_mixer), "{bus1}");

  struct Case {
    std::string label;
    std::string text;
  };
  const Case none[] = {
      {"no MixerInput",
       "<object class=\"Event\" id=\"1\"><relationship name=\"output\">"
       "<destination>{x}</destination></relationship></object>"},
      {"no output relationship",
       "<object class=\"MixerInput\" id=\"1\"><relationship name=\"panner\">"
       "<destination>{p}</destination></relationship></object>" +
           second_mixer},
      {"only empty destinations",
       "<object class=\"MixerInput\" id=\"1\"><relationship name=\"output\">"
       "<destination></destination></relationship></object>" +
           second_mixer},
      {"self-closing MixerInput", R"(<object class="MixerInput" id="1" />)" + second_mixer},
  };
  for (const Case& c : none)
    EXPECT_EQ(event_output_bus(c.text), std::nullopt) << c.label;
}

TEST(Renderers, RelationshipBlock) {
  EXPECT_EQ(render_relationship_block("\t\t", "banks", {}), "");
  EXPECT_EQ(render_relationship_block("\t\t", "folder", Strings{"{f}"}),
            "\t\t<relationship name=\"folder\">\n\t\t\t<destination>{f}</destination>\n"
            "\t\t</relationship>");
  EXPECT_EQ(render_relationship_block("", "banks", Strings{"$1", "a&amp;b"}),
            "<relationship name=\"banks\">\n\t<destination>$1</destination>\n"
            "\t<destination>a&amp;b</destination>\n</relationship>");
}

TEST(Renderers, PropertyBlockRoundTripsThroughTheReader) {
  const std::string block = render_property_block("\t", "name", "R&amp;B $1 \\1");
  EXPECT_EQ(block, "\t<property name=\"name\">\n\t\t<value>R&amp;B $1 \\1</value>\n\t</property>");
  EXPECT_EQ(read_property_value(block, "name"), "R&amp;B $1 \\1");
}

}  // namespace
}  // namespace tolvaric::fmod
