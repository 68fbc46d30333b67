// The lines a transplant puts into an event file follow that file's indentation, whatever it is.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixturegen/xml_writer.h"
#include "fmod/xml/event_transplant.h"
#include "fmod/xml/transplant_record.h"

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::transplant_indentation_tests {
namespace {

using Record = testing::TransplantRecord;

struct StyleCase {
  const char* label;
  fixturegen::TextStyle style;
};

std::vector<StyleCase> style_cases() {
  fixturegen::TextStyle tabs;
  fixturegen::TextStyle four;
  four.indent = "    ";
  fixturegen::TextStyle two;
  two.indent = "  ";
  fixturegen::TextStyle four_crlf = four;
  four_crlf.crlf = true;
  return {
      {"tabs", tabs}, {"four spaces", four}, {"two spaces", two}, {"four spaces, CRLF", four_crlf}};
}

// An event file as FMOD Studio saves it. Without the name, folder or banks the transplant has to
// put those lines in.
std::string event_file(const fixturegen::TextStyle& style, bool with_identity_blocks) {
  fixturegen::XmlObject event{"Event", "{event}"};
  if (with_identity_blocks) event.prop("name", "shot");
  event.prop("note", "n");
  if (with_identity_blocks) event.rel("folder", "{folder}");
  event.rel("mixerInput", "{mixer-input}");
  if (with_identity_blocks) event.rel("banks", std::vector<std::string>{"{bank-1}", "{bank-2}"});
  fixturegen::XmlObject mixer{"MixerInput", "{mixer-input}"};
  mixer.rel("output", "{bus}");
  return fixturegen::render_objects({event, mixer}, "Studio.02.02.00", style);
}

const Record RECORD{"{event}", "event:/shot", "shot", "{folder}", {"{bank-1}", "{bank-2}"}};

TEST(TransplantIndentation, OntoAnIdenticalFileGivesTheSameBytes) {
  for (const StyleCase& c : style_cases()) {
    // Rendered blocks end their lines with a line feed alone, so a CRLF file is not given back
    // byte for byte (its lines are compared in the next test).
    if (c.style.crlf) continue;
    SCOPED_TRACE(c.label);
    const std::string file = event_file(c.style, true);
    EXPECT_EQ(transplant_event_xml(file, file, RECORD, TransplantOptions{}), file);
    EXPECT_EQ(transplant_event_xml(file, "", RECORD, TransplantOptions{}), file);
  }
}

TEST(TransplantIndentation, LinesPutInFollowTheFilesIndentation) {
  // The donor lacks the name, folder and banks; rendered from the record they must look exactly
  // as the file's own lines would.
  for (const StyleCase& c : style_cases()) {
    SCOPED_TRACE(c.label);
    const std::string donor = event_file(c.style, false);
    std::string result = transplant_event_xml(donor, "", RECORD, TransplantOptions{});
    // Blocks are rendered with line feeds, so compare with the file's line ends taken out.
    std::erase(result, '\r');
    // The name goes before the first property, the folder before the first relationship and the
    // banks before that, so only their order differs from the saved file.
    fixturegen::XmlObject event{"Event", "{event}"};
    event.prop("name", "shot").prop("note", "n");
    event.rel("banks", std::vector<std::string>{"{bank-1}", "{bank-2}"});
    event.rel("folder", "{folder}");
    event.rel("mixerInput", "{mixer-input}");
    fixturegen::XmlObject mixer{"MixerInput", "{mixer-input}"};
    mixer.rel("output", "{bus}");
    fixturegen::TextStyle lf = c.style;
    lf.crlf = false;
    EXPECT_EQ(result, fixturegen::render_objects({event, mixer}, "Studio.02.02.00", lf));
    if (c.style.indent != "\t") {
      EXPECT_EQ(result.find('\t'), std::string::npos);
    }
  }
}

TEST(TransplantIndentation, BlocksAppendedToAnEmptyEventUseTheFilesIndentation) {
  // With nothing to insert before, the blocks go at the end of the Event object, two levels
  // deep, and its closing tag is put back one level deep; the other objects show the levels.
  const std::string donor =
      "<objects>\n"
      "    <object class=\"Event\" id=\"{e}\">\n"
      "    </object>\n"
      "    <object class=\"MixerInput\" id=\"{m}\">\n"
      "        <relationship name=\"output\">\n"
      "            <destination>{bus}</destination>\n"
      "        </relationship>\n"
      "    </object>\n"
      "</objects>\n";
  const Record record{"{e}", "event:/e", "e", "{f}", {}};
  EXPECT_EQ(transplant_event_xml(donor, "", record, TransplantOptions{}),
            "<objects>\n"
            "    <object class=\"Event\" id=\"{e}\">\n"
            "        <property name=\"name\">\n"
            "            <value>e</value>\n"
            "        </property>\n"
            "        <relationship name=\"folder\">\n"
            "            <destination>{f}</destination>\n"
            "        </relationship>\n"
            "    </object>\n"
            "    <object class=\"MixerInput\" id=\"{m}\">\n"
            "        <relationship name=\"output\">\n"
            "            <destination>{bus}</destination>\n"
            "        </relationship>\n"
            "    </object>\n"
            "</objects>\n");
}

}  // namespace
}  // namespace tolvaric::fmod::transplant_indentation_tests
