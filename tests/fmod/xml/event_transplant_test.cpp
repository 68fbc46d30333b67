/*
 * Checks that a transplant moves an event from a donor text to a destination byte for byte, giving
 * it the identity in a record and taking relationships from the target text, the record or the
 * donor. One table of cases, whose texts are files on disk, drives two tests: the first compares
 * each result with its expected file, the second feeds the result back in as donor. The tests
 * after them build small XML texts inline, where a single character or a missing relationship is
 * the point. The last ones call the two text-editing helpers directly, without a transplant around
 * them.
 */
#include "fmod/xml/event_transplant.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/xml/block_edit.h"
#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/transplant_record.h"
#include "fmod/xml/xml_patterns.h"

namespace tolvaric::fmod {
namespace {

using Record = testing::TransplantRecord;

// The path starts at the source directory fixed at build time, so the tests find their texts from
// whatever directory they are run.
std::string golden(const std::string& file) {
  return testing::read_file(std::string(TOLVARIC_SOURCE_DIR) + "/tests/fmod/xml/golden/" + file);
}

// One transplant and the file its result must equal. expected_file may name the donor file itself,
// which is how a case states that nothing changes.
struct GoldenCase {
  std::string label;
  std::string donor_file;
  std::string target_file;  // empty: the target text is empty
  Record record;
  TransplantOptions options;
  std::string expected_file;
};

// The records and options are filled by position. A record gives event id, event path, name,
// optional folder id and bank ids. The options give first the automator ids to leave out, then the
// event paths whose donor routing is kept, so swapping the two braces would still compile but test
// something else.
std::vector<GoldenCase> golden_cases() {
  const Record full{"{target-event}", "event:/E", "N", "{F}", {"{B}"}};
  // With neither a folder id nor banks, the record has nothing to put in those relationships, so
  // the donor's must survive.
  const Record identity_only{"{target-event}", "event:/E", "N", std::nullopt, {}};
  // These values repeat what name_first.donor.xml already holds. That is why the cases using this
  // record can expect the donor file back, even with an empty target where the blocks come from
  // the record.
  const Record same{"{same-event}", "event:/same", "same", "{same-folder}", {"{same-bank}"}};
  // The path event:/B is what the keep list is compared with. The same donor, target and record
  // run with no list, with event:/other and with event:/B, and only the last expects the donor's
  // routing.
  const Record routed{
      "{target-event}", "event:/B", "record_name", "{record-folder}", {"{record-bank}"}};
  return {
      {"empty target renders folder and banks from the record",
       "empty_target.donor.xml",
       "",
       Record{
           "{target-event}", "event:/A", "new_name", "{target-folder}", {"{bank-a}", "{bank-b}"}},
       {},
       "empty_target.expected.xml"},
      {"target blocks and routing win over the record",
       "routing.donor.xml",
       "routing.target.xml",
       routed,
       {},
       "routing.expected.xml"},
      {"routing kept for another event only", "routing.donor.xml", "routing.target.xml", routed,
       TransplantOptions{{}, {"event:/other"}}, "routing.expected.xml"},
      {"donor routing kept for a named event", "routing.donor.xml", "routing.target.xml", routed,
       TransplantOptions{{}, {"event:/B"}}, "routing_donor_kept.expected.xml"},
      {"no folder id and no banks keep the donor's",
       "keep_donor_relationships.donor.xml",
       "keep_donor_relationships.target.xml",
       identity_only,
       {},
       "keep_donor_relationships.expected.xml"},
      {"an empty folder id keeps the donor's",
       "keep_donor_relationships.donor.xml",
       "keep_donor_relationships.target.xml",
       Record{"{target-event}", "event:/E", "N", "", {}},
       {},
       "keep_donor_relationships.expected.xml"},
      {"blocks go before the first sibling line",
       "insert_before_siblings.donor.xml",
       "",
       full,
       {},
       "insert_before_siblings.expected.xml"},
      {"blocks go at the end without siblings",
       "append_all_blocks.donor.xml",
       "",
       full,
       {},
       "append_all_blocks.expected.xml"},
      {"unindented relationship line gives the default indentation",
       "unindented_relationship.donor.xml",
       "",
       Record{"{target-event}", "event:/E", "N", std::nullopt, {"{B}"}},
       {},
       "unindented_relationship.expected.xml"},
      {"self-closing event changes only its id, routing still runs",
       "self_closing_event.donor.xml",
       "self_closing_event.target.xml",
       full,
       {},
       "self_closing_event.expected.xml"},
      {"left-out automators cut tracks, mentions and emptied relationships",
       "automation_cut.donor.xml", "", identity_only,
       TransplantOptions{{"{auto-cut}", "{auto-cut-2}"}, {}}, "automation_cut.expected.xml"},
      {"no event object and nothing left out",
       "no_event.donor.xml",
       "",
       full,
       {},
       "no_event.donor.xml"},
      {"no event object is only trimmed", "no_event.donor.xml", "", full,
       TransplantOptions{{"{auto-cut}"}, {}}, "no_event_trimmed.expected.xml"},
      {"CRLF file", "crlf.donor.xml", "crlf.target.xml",
       Record{"{target-event}", "event:/C", "crlf_name", "{record-folder}", {"{record-bank}"}},
       TransplantOptions{{"{auto-cut}"}, {}}, "crlf.expected.xml"},
      {"a file transplanted onto itself is unchanged",
       "name_first.donor.xml",
       "name_first.donor.xml",
       same,
       {},
       "name_first.donor.xml"},
      {"blocks rendered from the record follow the donor's layout",
       "name_first.donor.xml",
       "",
       same,
       {},
       "name_first.donor.xml"},
      {"CRLF file with the name appended",
       "crlf_append.donor.xml",
       "",
       Record{"{target-event}", "event:/C", "appended", std::nullopt, {}},
       {},
       "crlf_append.expected.xml"},
  };
}

TEST(TransplantEventXml, GoldenFiles) {
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.label);
    const std::string donor = golden(c.donor_file);
    // An empty name means an empty text and must not reach golden(), which would then try to read
    // the directory itself.
    const std::string target = c.target_file.empty() ? std::string() : golden(c.target_file);
    const std::string result = transplant_event_xml(donor, target, c.record, c.options);
    // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the trace label
    // tells which one failed.
    EXPECT_EQ(result, golden(c.expected_file));
    // The plan, the apply and the validation each compute it and compare bytes.
    EXPECT_EQ(transplant_event_xml(donor, target, c.record, c.options), result);
  }
}

TEST(TransplantEventXml, OwnOutputAsDonorIsNeutral) {
  // Transplanting a result again changes nothing: otherwise a destination that already holds the
  // transplant would still be planned as a change, and every round would indent blocks further.
  for (const GoldenCase& c : golden_cases()) {
    SCOPED_TRACE(c.label);
    const std::string target = c.target_file.empty() ? std::string() : golden(c.target_file);
    const std::string once =
        transplant_event_xml(golden(c.donor_file), target, c.record, c.options);
    // The target is still the first one. When it is empty, the blocks are rendered from the record
    // a second time and must land on the layout they already have.
    EXPECT_EQ(transplant_event_xml(once, target, c.record, c.options), once);
    // Here the target holds the transplanted blocks as well, so blocks taken from it must come out
    // the same as those written in the first round.
    EXPECT_EQ(transplant_event_xml(once, once, c.record, c.options), once);
  }
}

TEST(TransplantEventXml, RecordTextsAreWrittenRaw) {
  const std::string donor =
      "<objects>\n\t<object class=\"Event\" id=\"{d}\">\n\t\t<property name=\"name\">\n"
      "\t\t\t<value>old</value>\n\t\t</property>\n\t\t<relationship name=\"folder\">\n"
      "\t\t\t<destination>{old}</destination>\n\t\t</relationship>\n\t</object>\n</objects>\n";
  // $1, \1, $& and $0 would be expanded if these texts were passed as a regex replacement, and
  // &amp; would become &amp;amp; if the name were escaped again. Id, name and folder id must each
  // arrive character for character.
  const Record record{"{$1\\1}", "event:/R", "R&amp;B $1 \\1 $&", "{f$0}", {}};
  const std::string result = transplant_event_xml(donor, "", record, {});
  EXPECT_EQ(result,
            "<objects>\n\t<object class=\"Event\" id=\"{$1\\1}\">\n"
            "\t\t<property name=\"name\">\n\t\t\t<value>R&amp;B $1 \\1 $&</value>\n"
            "\t\t</property>\n"
            "\t\t<relationship name=\"folder\">\n\t\t\t<destination>{f$0}</destination>\n"
            "\t\t</relationship>\n\t</object>\n</objects>\n");
}

TEST(TransplantEventXml, OutputRelationshipIsNeverAdded) {
  const std::string donor =
      "<objects>\n\t<object class=\"Event\" id=\"{d}\" />\n"
      "\t<object class=\"MixerInput\" id=\"{mi}\">\n\t\t<relationship name=\"effectChain\">\n"
      "\t\t\t<destination>{fx}</destination>\n\t\t</relationship>\n\t</object>\n</objects>\n";
  // The target's mixer input has an output to {bus}, while the donor's has only an effectChain.
  // There is no output block in the donor to replace, and none may be inserted.
  const std::string target =
      "<objects>\n\t<object class=\"MixerInput\" id=\"{t}\">\n\t\t<relationship name=\"output\">\n"
      "\t\t\t<destination>{bus}</destination>\n\t\t</relationship>\n\t</object>\n</objects>\n";
  const Record record{"{e}", "event:/X", "x", std::nullopt, {}};
  std::string expected = donor;
  // The event id is the only difference expected. The event closes itself, so the record's name x
  // has no place to go; the 3 is the length of {d}.
  expected.replace(expected.find("{d}"), 3, "{e}");
  EXPECT_EQ(transplant_event_xml(donor, target, record, {}), expected);
}

TEST(TransplantEventXml, EmptyAutomationTracksStayWhenNothingIsCut) {
  const std::string donor =
      "<objects>\n\t<object class=\"Event\" id=\"{d}\">\n"
      "\t\t<relationship name=\"automationTracks\">\n\t\t</relationship>\n\t</object>\n"
      "\t<object class=\"AutomationTrack\" id=\"{t}\">\n\t\t<relationship name=\"automator\">\n"
      "\t\t\t<destination>{kept}</destination>\n\t\t</relationship>\n\t</object>\n</objects>\n";
  const Record record{"{d}", "event:/X", "", std::nullopt, {}};
  // An automator is listed, so trimming is asked for, but the only track refers to {kept} and
  // nothing matches. A relationship that was empty from the start must not be taken for one
  // emptied by a cut.
  const TransplantOptions options{{"{unused}"}, {}};
  const std::string result = transplant_event_xml(donor, "", record, options);
  EXPECT_NE(result.find("<relationship name=\"automationTracks\">\n\t\t</relationship>"),
            std::string::npos);
  EXPECT_NE(result.find("{kept}"), std::string::npos);
}

TEST(ReplaceFirstOccurrence, PlainTextNotPattern) {
  // Only the first of the two occurrences changes, and $1 is inserted as it stands.
  EXPECT_EQ(replace_first_occurrence("a.b a.b", "a.b", "$1"), "$1 a.b");
  // The dot matches only a dot, so axb is left alone.
  EXPECT_EQ(replace_first_occurrence("axb", "a.b", "y"), "axb");
  // An empty search text is found at offset 0, which puts the replacement in front.
  EXPECT_EQ(replace_first_occurrence("text", "", "<"), "<text");
}

TEST(UpsertXmlBlock, SiblingAfterOtherTextRepeatsOnlyWhiteSpace) {
  const std::string object =
      "<object class=\"Event\" id=\"1\">\n\t\tjunk \t<property name=\"x\"><value/></property>\n"
      "\t</object>";
  // There is no name property, so NEW goes in where the sibling x starts. The new line before x
  // repeats just the space and tab directly in front of it, not the two tabs and junk that open
  // the line.
  const std::string result =
      upsert_xml_block(object, *property_block_regex("name"), next_property_regex(), "NEW");
  EXPECT_EQ(result,
            "<object class=\"Event\" id=\"1\">\n\t\tjunk \tNEW\n \t<property name=\"x\"><value/>"
            "</property>\n\t</object>");
}

TEST(UpsertXmlBlock, NothingAddedWhenTheTextDoesNotEndWithTheClosingTag) {
  // The newline after the closing tag is what matters: with no block to replace and no sibling to
  // insert before, only the end of the object is left, and the text does not end in the tag there.
  const std::string object = "<object class=\"Event\" id=\"1\">\n</object>\n";
  EXPECT_EQ(upsert_xml_block(object, *property_block_regex("name"), next_property_regex(), "NEW"),
            object);
}

}  // namespace
}  // namespace tolvaric::fmod
