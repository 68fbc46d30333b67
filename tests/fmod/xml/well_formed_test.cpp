#include "fmod/xml/well_formed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"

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
      {"an attribute given twice", R"(<objects a="1" a="2"/>)", false},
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
  while (long_text.size() < std::size_t{200} * 1024)
    long_text += R"(<object class="A" id="{a}"><v>x &amp; y</v></object>)";
  long_text += "</objects>";
  EXPECT_TRUE(is_well_formed_xml(long_text));
  EXPECT_FALSE(is_well_formed_xml(long_text.substr(0, long_text.size() - 3)));
  EXPECT_TRUE(is_well_formed_xml(EVENT_FILE));
}

// The plain form, judged without the parser: what it takes and what it leaves to the parser, with
// the verdict either way.
TEST(WellFormedXml, ThePlainFormTakesWhatFmodStudioSavesAndLeavesTheRestToTheParser) {
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  struct PlainCase {
    const char* label;
    std::string text;
    bool plain;
    bool well_formed;
  };
  const PlainCase cases[] = {
      {"a saved event file", EVENT_FILE, true, true},
      {"self-closing objects and single quotes",
       head + "<objects a='1'>\r\n\t<object class=\"A\" id=\"{a}\" />\n<e/></objects>\n", true,
       true},
      {"every kind of character XML allows",
       head + "<o v=\"\x7F\xC2\x85\xEF\xBF\xBD\xF4\x8F\xBF\xBF >\">\xE2\x80\xA8 ] ]> &quot;</o>",
       true, true},
      {"without the declaration", "<objects/>", false, true},
      {"another declaration", "<?xml version=\"1.0\"?><objects/>", false, true},
      {"with a byte-order mark", "\xEF\xBB\xBF" + EVENT_FILE, false, true},
      {"a comment", head + "<o><!-- c --></o>", false, true},
      {"a character reference", head + "<o>&#233;</o>", false, true},
      {"a prefixed name", head + "<p:o/>", false, true},
      {"a name of the xml family", head + "<o xmlns=\"urn:x\"/>", false, true},
      {"a name past ASCII", head + "<\xC3\xA9/>", false, true},
      {"U+FFFE", head + "<o>\xEF\xBF\xBE</o>", false, false},
      {"a control character", head + "<o>\x01</o>", false, false},
      {"an overlong form", head + "<o>\xC0\xAF</o>", false, false},
      {"a surrogate", head + "<o>\xED\xA0\x80</o>", false, false},
      {"past U+10FFFF", head + "<o>\xF4\x90\x80\x80</o>", false, false},
      {"]]> in text", head + "<o>]]></o>", false, false},
      {"< in an attribute", head + "<o a=\"<\"/>", false, false},
      {"an attribute given twice", head + R"(<o a="1" a="2"/>)", false, false},
      {"attributes without space between", head + R"(<o a="1"b="2"/>)", false, false},
      {"a closing tag of another name", head + "<o></p>", false, false},
      {"text after the root", head + "<o/>x", false, false},
      {"cut inside a tag", EVENT_FILE.substr(0, EVENT_FILE.find("id=")), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(is_plain_well_formed_xml(c.text), c.plain);
    EXPECT_EQ(is_well_formed_xml(c.text), c.well_formed);
    EXPECT_EQ(is_well_formed_xml_by_parser(c.text), c.well_formed);
  }
  // Deep nesting is plain up to its bound only.
  std::string deep = head;
  for (int i = 0; i < 64; ++i)
    deep += "<o>";
  for (int i = 0; i < 64; ++i)
    deep += "</o>";
  EXPECT_TRUE(is_plain_well_formed_xml(deep));
  EXPECT_FALSE(is_plain_well_formed_xml(head + "<o>" + deep.substr(head.size()) + "</o>"));
}

// Every text the plain form takes is one the parser takes: damaged copies of saved files (bytes
// that matter to XML put in, removed, replaced or repeated anywhere) are judged both ways, and
// whatever the plain form accepts the parser accepts too.
TEST(WellFormedXml, ThePlainFormAcceptsNothingTheParserRefuses) {
  std::vector<std::string> bases = {EVENT_FILE};
  bases.emplace_back(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<objects serializationModel=\"Studio.02.02.00\">\n"
      "\t<object class=\"MixerInput\" id=\"{m}\">\n"
      "\t\t<relationship name=\"output\">\n"
      "\t\t\t<destination>{bus}</destination>\n"
      "\t\t</relationship>\n"
      "\t</object>\n"
      "\t<object class=\"SingleSound\" id=\"{s}\" />\n"
      "</objects>");
  const std::vector<std::string> pieces = {"<",
                                           ">",
                                           "/",
                                           "/>",
                                           "&",
                                           "&amp;",
                                           "&am",
                                           "&#65;",
                                           "]]>",
                                           "]]",
                                           "]",
                                           "\"",
                                           "'",
                                           " ",
                                           "=",
                                           ":",
                                           "?",
                                           "!",
                                           "<!--x-->",
                                           "<?p?>",
                                           "<x>",
                                           "</x>",
                                           "<x/>",
                                           "</objects>",
                                           " a=\"1\"",
                                           " a='1'",
                                           "xmlns=\"u\"",
                                           " xml=\"1\"",
                                           std::string(1, '\0'),
                                           "\x01",
                                           "\x7F",
                                           "\t",
                                           "\r\n",
                                           "\xC2\x80",
                                           "\xC3\xA9",
                                           "\xEF\xBF\xBE",
                                           "\xEF\xBF\xBF",
                                           "\xEF\xBF\xBD",
                                           "\xED\xA0\x80",
                                           "\xC0\xAF",
                                           "\xF4\x90\x80\x80",
                                           "\xFF",
                                           "\xE2\x82",
                                           "\xEF\xBB\xBF"};
  std::mt19937 rng(2026);
  std::size_t plain = 0;
  std::size_t refused = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = bases[round % bases.size()];
    const int edits = 1 + round % 3;
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = std::uniform_int_distribution<std::size_t>(0, text.size())(rng);
      const std::size_t span = std::uniform_int_distribution<std::size_t>(1, 12)(rng);
      switch (rng() % 4) {
        case 0:
          text.insert(at, pieces[rng() % pieces.size()]);
          break;
        case 1:
          text.erase(at, span);
          break;
        case 2:
          if (at < text.size()) text[at] = pieces[rng() % pieces.size()][0];
          break;
        default:
          text.insert(at, text.substr(at, span));
          break;
      }
    }
    const bool by_parser = is_well_formed_xml_by_parser(text);
    ASSERT_EQ(is_well_formed_xml(text), by_parser) << text;
    if (is_plain_well_formed_xml(text)) {
      ++plain;
      ASSERT_TRUE(by_parser) << text;
    } else if (!by_parser) {
      ++refused;
    }
  }
  // Both sides were reached often: damaged texts the plain form still takes, and refused ones.
  EXPECT_GT(plain, 1000u);
  EXPECT_GT(refused, 5000u);
}

// The metadata files of the real projects are all of the plain form, so a plan or a validation
// of such a project never waits on the parser.
TEST(WellFormedXml, RealProjectFilesAreOfThePlainForm) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  std::size_t files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(testing::real_fixtures_root())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    ++files;
    EXPECT_TRUE(is_plain_well_formed_xml(text.str())) << entry.path();
  }
  EXPECT_GT(files, 3000u);
}

}  // namespace
}  // namespace tolvaric::fmod
