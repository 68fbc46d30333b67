#include "fmod/xml/pattern_syntax.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <string>
#include <string_view>

#include "fmod/xml/pattern_cache.h"
#include "fmod/xml/xml_patterns.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace {

// The pattern texts are transcribed by hand; their lengths are the cheapest check that no
// backslash or bracket went missing.
TEST(XmlPatternTexts, HaveTheirDocumentedLengths) {
  struct Case {
    std::string_view text;
    std::size_t length;
  };
  const Case cases[] = {
      {OBJECT_REGEX, 70},
      {DESTINATION_REGEX, 32},
      {RELATIONSHIP_INDENT_REGEX, 20},
      {PROPERTY_INDENT_REGEX, 16},
      {NEXT_PROPERTY_REGEX, 17},
      {NEXT_RELATIONSHIP_REGEX, 21},
      {OBJECT_END_REGEX, 13},
      {EVENT_OPENING_REGEX, 37},
      {AUTOMATION_TRACK_REGEX, 80},
      {EMPTY_AUTOMATION_TRACKS_REGEX, 70},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text.size(), c.length) << c.text;

  const std::string_view placeholder = "{name}";
  const Case templates[] = {
      {PROP_VALUE_TEMPLATE, 48},   {PROPERTY_TEMPLATE, 60}, {OBJECT_BLOCK_TEMPLATE, 61},
      {RELATIONSHIP_TEMPLATE, 47}, {REL_BODY_TEMPLATE, 49},
  };
  for (const Case& c : templates) {
    EXPECT_NE(c.text.find(placeholder), std::string_view::npos) << c.text;
    EXPECT_EQ(c.text.size() - placeholder.size(), c.length) << c.text;
  }
}

TEST(EscapePattern, EscapesExactlyTheSpecialCharacters) {
  EXPECT_EQ(escape_pattern("#$&()*+-.?[\\]^{|}~"),
            "\\#\\$\\&\\(\\)\\*\\+\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~");
  EXPECT_EQ(escape_pattern("plain name_1 \"<>/=:,'!%@`"), "plain name_1 \"<>/=:,'!%@`");
  EXPECT_EQ(escape_pattern("\xC3\xA7\xE3\x80\x80"), "\xC3\xA7\xE3\x80\x80");
  EXPECT_EQ(escape_pattern(""), "");
}

// Every escaped name, put into a pattern, must compile in RE2 and match itself and nothing else.
TEST(EscapePattern, EscapedNamesMatchOnlyThemselves) {
  struct Case {
    std::string name;
    std::string near_miss;
  };
  const Case cases[] = {
      {"a.b", "aXb"},
      {"x(1)", "x1"},
      {"$1", "1"},
      {"\\1", "1"},
      {"a\\sb", "a b"},
      {"[ab]", "a"},
      {"^a$", "a"},
      {"a|b", "a"},
      {"c++", "cc"},
      {"a{2}", "aa"},
      {"#&~-", "#&~"},
      {"a*?", "a"},
      {"\xC3\xA7\xC3\xA3o", "cao"},
  };
  for (const Case& c : cases) {
    const XmlPattern pattern = compile_xml_pattern("^" + escape_pattern(c.name) + "$", "test");
    EXPECT_TRUE(re2::RE2::FullMatch(c.name, *pattern)) << c.name;
    EXPECT_FALSE(re2::RE2::FullMatch(c.near_miss, *pattern)) << c.name;
  }
}

TEST(FillNameTemplate, PutsTheEscapedNameInPlaceOfThePlaceholder) {
  EXPECT_EQ(fill_name_template(REL_BODY_TEMPLATE, "a.b"),
            R"re(<relationship\s+name="a\.b">([\s\S]*?)</relationship>)re");
}

TEST(TranslateWhiteSpace, RewritesOnlyRealClassEscapes) {
  EXPECT_EQ(translate_white_space_classes(R"re(a\s+b)re"), R"re(a[\t\n\x0B\f\r\x{85}\p{Z}]+b)re");
  EXPECT_EQ(translate_white_space_classes(R"re(\S)re"), R"re([^\t\n\x0B\f\r\x{85}\p{Z}])re");
  // An escaped backslash followed by "s" is a literal backslash and a letter.
  EXPECT_EQ(translate_white_space_classes(R"re(a\\s)re"), R"re(a\\s)re");
  // An escaped bracket does not open a class.
  EXPECT_EQ(translate_white_space_classes(R"re(\[\s\])re"), R"re(\[[\t\n\x0B\f\r\x{85}\p{Z}]\])re");
  EXPECT_EQ(translate_white_space_classes(R"re([^"]+)re"), R"re([^"]+)re");
}

// Removes every run of a class pattern's matches from a text holding every Unicode scalar value
// once, and compares the rest with the code points the White_Space property keeps or drops.
TEST(TranslateWhiteSpace, ClassesAgreeWithWhiteSpacePropertyOnEveryCodePoint) {
  std::string all;
  std::string white;
  std::string other;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    append_utf8(all, cp);
    append_utf8(is_white_space(cp) ? white : other, cp);
  }
  // 25 code points: six of one byte, two of two bytes, seventeen of three.
  ASSERT_EQ(white.size(), 6u * 1 + 2u * 2 + 17u * 3);
  struct Case {
    std::string_view pattern;
    bool removes_white_space;
  };
  const Case cases[] = {
      {R"re(\s+)re", true},    {R"re(\S+)re", false},    {R"re([\s]+)re", true},
      {R"re([\S]+)re", false}, {R"re([^\s]+)re", false}, {R"re([^\S]+)re", true},
  };
  for (const Case& c : cases) {
    const XmlPattern pattern = compile_xml_pattern(c.pattern, "test");
    std::string rest = all;
    re2::RE2::GlobalReplace(&rest, *pattern, "");
    EXPECT_TRUE(rest == (c.removes_white_space ? other : white)) << c.pattern;
  }
  const XmlPattern any = compile_xml_pattern(R"re([\s\S]+)re", "test");
  std::string rest = all;
  re2::RE2::GlobalReplace(&rest, *any, "");
  EXPECT_TRUE(rest.empty());
}

}  // namespace
}  // namespace tolvaric::fmod
