#include "fmod/xml/well_formed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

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

struct VerdictCase {
  const char* label;
  std::string text;
  bool expected;
};

std::vector<VerdictCase> verdict_cases() {
  return {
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
      {"an entity declared only in another document", "<o>&e;</o>", false},
  };
}

TEST(WellFormedXml, TellsWholeDocumentsFromDamagedOnes) {
  for (const auto& c : verdict_cases()) {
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

// A thread judges its texts with one parser context: nothing a text leaves behind (a verdict, a
// declared entity, an error) may change the verdict on the next one.
TEST(WellFormedXml, AVerdictDoesNotDependOnTheTextJudgedBefore) {
  const std::vector<VerdictCase> cases = verdict_cases();
  for (const auto& before : cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + " after " + before.label);
      is_well_formed_xml(before.text);
      EXPECT_EQ(is_well_formed_xml(c.text), c.expected);
    }
  }
}

TEST(WellFormedXml, ThreadsJudgingAtOnceGiveEachTextItsVerdict) {
  const std::vector<VerdictCase> cases = verdict_cases();
  constexpr std::size_t threads = 4;
  constexpr std::size_t rounds = 50;
  std::vector<std::vector<bool>> verdicts(threads);
  std::vector<std::thread> running;
  for (std::size_t t = 0; t < threads; ++t) {
    running.emplace_back([&, t] {
      // Each thread goes through the cases from its own starting point.
      for (std::size_t r = 0; r < rounds; ++r) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
          verdicts[t].push_back(is_well_formed_xml(cases[(i + t * 5) % cases.size()].text));
        }
      }
    });
  }
  for (auto& thread : running)
    thread.join();
  for (std::size_t t = 0; t < threads; ++t) {
    ASSERT_EQ(verdicts[t].size(), rounds * cases.size());
    for (std::size_t k = 0; k < verdicts[t].size(); ++k) {
      const VerdictCase& c = cases[(k % cases.size() + t * 5) % cases.size()];
      ASSERT_EQ(verdicts[t][k], c.expected) << c.label << " on thread " << t;
    }
  }
}

// Names the parser keeps from text to text must never add up to its limit on them: a long run of
// documents, each with names no other has, stays well-formed to the last, and so do texts long
// enough to be judged on their own, whole or cut.
TEST(WellFormedXml, ManyDocumentsWithTheirOwnNamesAreAllJudged) {
  constexpr std::size_t documents = 500;  // 40 000-byte names: 20 MB of names in all
  for (std::size_t d = 0; d < documents; ++d) {
    std::string name = "n" + std::to_string(d) + "_";
    name.append(40000 - name.size(), static_cast<char>('a' + d % 26));
    ASSERT_TRUE(is_well_formed_xml("<" + name + "/>")) << "document " << d;
  }
  std::string long_text = "<objects>";
  while (long_text.size() < 200 * 1024)
    long_text += "<object class=\"A\" id=\"{a}\"><v>x &amp; y</v></object>";
  long_text += "</objects>";
  EXPECT_TRUE(is_well_formed_xml(long_text));
  EXPECT_FALSE(is_well_formed_xml(long_text.substr(0, long_text.size() - 3)));
  EXPECT_TRUE(is_well_formed_xml(EVENT_FILE));
}

}  // namespace
}  // namespace tolvaric::fmod
