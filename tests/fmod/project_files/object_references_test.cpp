#include "fmod/project_files/object_references.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

using Refs = std::vector<ObjectReference>;

TEST(ReferencePatterns, KeepTheirExactTexts) {
  EXPECT_EQ(REFERENCE_RELATIONSHIP_REGEX.size(), 56u);
  EXPECT_EQ(REFERENCE_DESTINATION_REGEX.size(), 34u);
  EXPECT_TRUE(reference_relationship_regex().ok());
  EXPECT_TRUE(reference_destination_regex().ok());
}

constexpr const char* kEvent = R"(<?xml version="1.0" encoding="UTF-8"?>
<objects serializationModel="Studio.02.02.00">
	<object class="Event" id="{ev}">
		<property name="name">
			<value>Boom</value>
		</property>
		<relationship name="folder">
			<destination>{folder}</destination>
		</relationship>
		<relationship name="mixer">
			<destination>{mixer}</destination>
		</relationship>
		<relationship name="banks">
			<destination>{bank}</destination>
		</relationship>
	</object>
	<object class="EventMixer" id="{mixer}">
		<relationship name="masters">
			<destination>{master}</destination>
		</relationship>
	</object>
	<object class="MixerInput" id="{input}">
		<relationship name="output">
			<destination>{bus}</destination>
		</relationship>
		<relationship name="effectChain">
			<destination>{chain}</destination>
		</relationship>
	</object>
</objects>
)";

TEST(CollectExternalReferences, ListsOutsideIdsInDocumentOrder) {
  EXPECT_EQ(collect_external_references(kEvent, false), (Refs{{"folder", "{folder}"},
                                                              {"banks", "{bank}"},
                                                              {"masters", "{master}"},
                                                              {"output", "{bus}"},
                                                              {"effectChain", "{chain}"}}));
}

TEST(CollectExternalReferences, SkippingRoutingLeavesOutOnlyTheEventsRouting) {
  EXPECT_EQ(collect_external_references(kEvent, true),
            (Refs{{"masters", "{master}"}, {"effectChain", "{chain}"}}));

  // The same relationship names on other classes are ordinary references.
  const std::string other = R"(<object class="EventFolder" id="{f}">
	<relationship name="banks"><destination>{b}</destination></relationship>
	<relationship name="folder"><destination>{p}</destination></relationship>
	<relationship name="output"><destination>{o}</destination></relationship>
</object>
<object class="Event" id="{e}">
	<relationship name="output"><destination>{eo}</destination></relationship>
	<relationship name="Banks"><destination>{B}</destination></relationship>
</object>)";
  EXPECT_EQ(collect_external_references(other, true), (Refs{{"banks", "{b}"},
                                                            {"folder", "{p}"},
                                                            {"output", "{o}"},
                                                            {"output", "{eo}"},
                                                            {"Banks", "{B}"}}));
}

TEST(CollectExternalReferences, EdgeCases) {
  struct Case {
    const char* what;
    std::string text;
    Refs expected;
  };
  const Case cases[] = {
      {"a destination naming an object of the same text is left out",
       R"(<object class="A" id="{a}"><relationship name="r"><destination>{b}</destination>)"
       R"(</relationship></object><object class="B" id="{b}"/>)",
       {}},
      {"a repeat in two relationships is kept twice",
       R"(<object class="A" id="{a}"><relationship name="r"><destination>{x}</destination>)"
       R"(</relationship><relationship name="s"><destination>{x}</destination>)"
       R"(<destination>{x}</destination></relationship></object>)",
       {{"r", "{x}"}, {"s", "{x}"}, {"s", "{x}"}}},
      {"an empty destination is never listed",
       R"(<object class="A" id="{a}"><relationship name="r"><destination></destination>)"
       R"(<destination>{y}</destination></relationship></object>)",
       {{"r", "{y}"}}},
      {"an id written over two lines keeps its line break",
       "<object class=\"A\" id=\"{a}\"><relationship name=\"r\"><destination>{x\r\ny}"
       "</destination></relationship></object>",
       {{"r", "{x\r\ny}"}}},
      {"a relationship outside any object is not seen",
       R"(<relationship name="r"><destination>{x}</destination></relationship>)",
       {}},
      {"a relationship name with white space before it (a no-break space)",
       "<object class=\"A\" id=\"{a}\"><relationship\xC2\xA0name=\"r\"><destination>{x}"
       "</destination></relationship></object>",
       {{"r", "{x}"}}},
      {"a destination element with an attribute is not a destination",
       R"(<object class="A" id="{a}"><relationship name="r"><destination k="1">{x}</destination>)"
       R"(</relationship></object>)",
       {}},
      {"a self-closing object has no references",
       R"(<object class="A" id="{a}" /><relationship name="r"><destination>{x}</destination>)"
       R"(</relationship>)",
       {}},
      {"text the expressions do not recognise adds nothing", "not xml at all", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(collect_external_references(c.text, false), c.expected) << c.what;
  }
}

// The hand scan against the expressions it stands in for, on texts stitched from the fragments that
// trip such scans up: white space of several widths, names without a closing quote, bodies without
// a closing tag, destinations cut by another tag.
TEST(CollectExternalReferences, EqualsTheWalkOfTheTwoExpressions) {
  const std::vector<std::string> fragments = {
      R"(<object class="Event" id="{e}">)",
      R"(<object class="MixerInput" id="{m}">)",
      R"(<object class="A" id="{a}"/>)",
      "</object>",
      "<relationship name=\"banks\">",
      "<relationship name=\"output\">",
      "<relationship name=\"r\">",
      "<relationship\xC2\xA0name=\"r\">",
      "<relationship\xE3\x80\x80\t\nname=\"r\">",
      "<relationship\xC2\x85name=\"s\">",
      "<relationshipname=\"r\">",
      "<relationship name=\"\">",
      "<relationship name=\"r\" >",
      "<relationship name=\"r",
      "<relationship ",
      "</relationship>",
      "</relationship",
      "<destination>",
      "</destination>",
      "<destination>{x}</destination>",
      "<destination>{a}</destination>",
      "<destination>{m}</destination>",
      "<destination></destination>",
      "<destination",
      "{y}",
      "\xC3\xA7",
      "\"",
      ">",
      "<",
      "\r\n\t",
  };
  std::mt19937 rng(2024);
  std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    for (int i = 0; i < 1 + round % 24; ++i)
      text += fragments[pick(rng)];
    for (const bool skip_routing : {false, true}) {
      ASSERT_EQ(collect_external_references(text, skip_routing),
                collect_external_references_with_regexes(text, skip_routing))
          << text;
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
