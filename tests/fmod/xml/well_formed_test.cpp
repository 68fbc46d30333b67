#include "fmod/xml/well_formed.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvaric::fmod {
namespace {

const std::string EVENT_FILE =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<objects serializationModel=\"Studio.02.02.00\">\n"
    "\t<object class=\"Event\" id=\"{e}\">\n"
    "\t\t<property name=\"name\">\n"
    "\t\t\t<value>Tom &amp; Jerry \xC3\xA9</value>\n"
    "\t\t</property>\n"
    "\t</object>\n"
    "</objects>\n";

TEST(WellFormedXml, TellsWholeDocumentsFromDamagedOnes) {
  const struct {
    const char* label;
    std::string text;
    bool expected;
  } cases[] = {
      {"a saved event file", EVENT_FILE, true},
      {"with a byte-order mark", "\xEF\xBB\xBF" + EVENT_FILE, true},
      {"with CRLF line ends", "<objects>\r\n\t<object class=\"A\" id=\"{a}\" />\r\n</objects>\r\n",
       true},
      {"cut in the middle", EVENT_FILE.substr(0, EVENT_FILE.size() / 2), false},
      {"cut before the last closing tag", EVENT_FILE.substr(0, EVENT_FILE.rfind("</objects>")),
       false},
      {"crossed tags", "<objects><object></objects></object>", false},
      {"a raw ampersand", "<objects><v>a & b</v></objects>", false},
      {"two root elements", "<objects/><objects/>", false},
      {"empty", "", false},
      {"text only", "not xml", false},
      {"an undefined entity", "<objects>&nothing;</objects>", false},
      {"a NUL byte inside", std::string("<objects>\0</objects>", 20), false},
      {"comments, instructions and character data",
       "<objects><!-- a --><?pi x?><![CDATA[<raw & text>]]>&#233;&lt;</objects>", true},
      {"an attribute given twice", "<objects a=\"1\" a=\"2\"/>", false},
      {"an unquoted attribute", "<objects a=1/>", false},
      {"an entity declared inside", "<!DOCTYPE o [<!ENTITY e \"x\">]><o>&e;</o>", true},
      {"an entity that opens a tag", "<!DOCTYPE o [<!ENTITY e \"<a>\">]><o>&e;</o>", false},
      {"an entity that refers to itself", "<!DOCTYPE o [<!ENTITY e \"&e;\">]><o>&e;</o>", false},
      {"text after the root", "<objects/>text", false},
      {"an unbound prefix", "<p:objects/>", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(is_well_formed_xml(c.text), c.expected);
  }
}

TEST(WellFormedXml, ExternalEntitiesAreNeitherFetchedNorRequired) {
  // A document type naming an outside file is still judged on the text alone.
  const std::string text =
      "<?xml version=\"1.0\"?>\n"
      "<!DOCTYPE objects SYSTEM \"http://127.0.0.1:9/none.dtd\">\n"
      "<objects/>\n";
  EXPECT_TRUE(is_well_formed_xml(text));
}

}  // namespace
}  // namespace tolvaric::fmod
