#include "support/unicode.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string>

namespace tolvaric {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

std::string fffd(int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += kFffd;
  return out;
}

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string expected;
};

TEST(DecodeUtf8Lossy, MaximalSubpartRule) {
  const DecodeCase cases[] = {
      {"empty", "", ""},
      {"ascii", "Metadata/Event", "Metadata/Event"},
      {"nul kept", std::string("a\0b", 3), std::string("a\0b", 3)},
      {"bom kept", "\xEF\xBB\xBF<?xml", "\xEF\xBB\xBF<?xml"},
      {"valid multibyte", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", "a" + kFffd + "z"},
      {"two continuations", "\x80\xBF", fffd(2)},
      {"truncated 2-byte at end", "a\xC3", "a" + kFffd},
      {"truncated 3-byte at end", "a\xE2\x82", "a" + kFffd},
      {"truncated 4-byte at end", "\xF0\x9F\x98", kFffd},
      {"truncated 3-byte before ascii", "\xE2\x82z", kFffd + "z"},
      {"truncated 4-byte before lead", "\xF0\x9F\xC3\xA9", kFffd + "\xC3\xA9"},
      {"overlong 2-byte", "\xC0\xAF", fffd(2)},
      {"overlong 2-byte C1", "\xC1\xBF", fffd(2)},
      {"overlong 3-byte", "\xE0\x80\xAF", fffd(3)},
      {"overlong 4-byte", "\xF0\x80\x80\xAF", fffd(4)},
      {"high surrogate", "\xED\xA0\x80", fffd(3)},
      {"low surrogate", "\xED\xBF\xBF", fffd(3)},
      {"surrogate pair as CESU", "\xED\xA0\xBD\xED\xB8\x80", fffd(6)},
      {"last before surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"F5 lead", "\xF5\x80\x80\x80", fffd(4)},
      {"FE FF", "\xFE\xFF", fffd(2)},
      // The example of the Unicode standard's table 3-8.
      {"standard example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a" + fffd(3) + "b" + kFffd + "c" + fffd(2) + "d"},
  };
  for (const DecodeCase& c : cases) {
    EXPECT_EQ(decode_utf8_lossy(c.bytes), c.expected) << c.name;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.expected) << c.name;
  }
}

// Long ASCII runs are skipped a block at a time: a bad or a good sequence is found wherever it
// stands against the blocks' edges, and at the very end of the text.
TEST(IsValidUtf8, FindsEverySequenceWhereverItStandsInALongText) {
  const struct {
    const char* name;
    std::string sequence;
    bool valid;
  } cases[] = {
      {"two-byte", "\xC3\xA9", true},       {"four-byte", "\xF0\x9F\x98\x80", true},
      {"lone continuation", "\x80", false}, {"truncated three-byte", "\xE2\x82", false},
      {"overlong", "\xC0\xAF", false},      {"surrogate", "\xED\xA0\x80", false},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before < 70; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9, 17, 31, 32, 33}) {
        const std::string text = std::string(before, 'a') + c.sequence + std::string(after, 'z');
        EXPECT_EQ(is_valid_utf8(text), c.valid)
            << c.name << " after " << before << " bytes, before " << after;
        EXPECT_EQ(decode_utf8_lossy(text) == text, c.valid) << c.name;
      }
    }
  }
  EXPECT_TRUE(is_valid_utf8(std::string(64, 'x')));
  EXPECT_TRUE(is_valid_utf8(std::string(65, '\x7F')));
}

TEST(PathToTextLossy, DecodesTheNativeBytes) {
  EXPECT_EQ(path_to_text_lossy("/a/\xC3\xA9/\xFF.xml"), "/a/\xC3\xA9/" + kFffd + ".xml");
}

TEST(AppendUtf8, EncodesEveryLengthBoundary) {
  const std::pair<char32_t, std::string> cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& [code_point, expected] : cases) {
    std::string out = "x";
    append_utf8(out, code_point);
    EXPECT_EQ(out, "x" + expected) << std::hex << std::uint32_t(code_point);
  }
}

struct LowerCase {
  const char* name;
  std::string text;
  std::string expected;
};

TEST(ToLowerUnicode, FullDefaultMapping) {
  const LowerCase cases[] = {
      {"ascii", "Metadata/EVENT x", "metadata/event x"},
      {"empty", "", ""},
      {"latin", "\xC3\x80\xC3\x89\xC3\x96", "\xC3\xA0\xC3\xA9\xC3\xB6"},
      {"final sigma at end", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3",
       "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},
      {"final sigma per word", "\xCE\xA3\xCE\x91\xCE\xA3 \xCE\x9F\xCE\xA3",
       "\xCF\x83\xCE\xB1\xCF\x82 \xCE\xBF\xCF\x82"},
      {"sigma before punctuation", "\xCE\x91\xCE\xA3.", "\xCE\xB1\xCF\x82."},
      {"medial sigma", "\xCE\x91\xCE\xA3\xCE\x91", "\xCE\xB1\xCF\x83\xCE\xB1"},
      {"lone sigma", "\xCE\xA3", "\xCF\x83"},
      {"capital I with dot", "\xC4\xB0", "i\xCC\x87"},
      {"capital I with dot in a word", "\xC4\xB0STANBUL", "i\xCC\x87stanbul"},
      {"dotless rule not applied", "I", "i"},
      {"capital sharp s", "\xE1\xBA\x9E", "\xC3\x9F"},
      {"ill-formed input", "A\xFF", "a" + kFffd},
  };
  for (const LowerCase& c : cases)
    EXPECT_EQ(to_lower_unicode(c.text), c.expected) << c.name;
}

TEST(IsWhiteSpace, AgreesWithTheUnicodeProperty) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    ASSERT_EQ(is_white_space(c),
              static_cast<bool>(u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)))
        << "U+" << std::hex << std::uint32_t(c);
  }
}

struct TrimCase {
  const char* name;
  std::string text;
  std::string both;
  std::string start;
  std::string end;
};

TEST(TrimWhiteSpace, UnicodeWhiteSpaceAtEitherEnd) {
  const std::string nbsp = "\xC2\xA0";
  const std::string ideographic = "\xE3\x80\x80";
  const std::string nel = "\xC2\x85";
  const std::string zwsp = "\xE2\x80\x8B";  // not White_Space
  const std::string bom = "\xEF\xBB\xBF";   // not White_Space
  const TrimCase cases[] = {
      {"empty", "", "", "", ""},
      {"only white space", " \t\r\n" + nbsp + ideographic, "", "", ""},
      {"ascii", "  a b \t\n", "a b", "a b \t\n", "  a b"},
      {"no-break space", nbsp + "x" + nbsp, "x", "x" + nbsp, nbsp + "x"},
      {"ideographic space", ideographic + "x y" + ideographic, "x y", "x y" + ideographic,
       ideographic + "x y"},
      {"next line and separators", nel + "\xE2\x80\xA8x\xE2\x80\xA9", "x", "x\xE2\x80\xA9",
       nel + "\xE2\x80\xA8x"},
      {"narrow and medium spaces", "\xE2\x80\xAFx\xE2\x81\x9F", "x", "x\xE2\x81\x9F",
       "\xE2\x80\xAFx"},
      {"zero-width space kept", zwsp + "x" + zwsp, zwsp + "x" + zwsp, zwsp + "x" + zwsp,
       zwsp + "x" + zwsp},
      {"bom kept", bom + "x ", bom + "x", bom + "x ", bom + "x"},
      {"inner white space kept", "a" + ideographic + "b", "a" + ideographic + "b",
       "a" + ideographic + "b", "a" + ideographic + "b"},
      {"multibyte text next to space", " \xC3\xA9" + ideographic, "\xC3\xA9",
       "\xC3\xA9" + ideographic, " \xC3\xA9"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trim_white_space(c.text), c.both) << c.name;
    EXPECT_EQ(trim_white_space_start(c.text), c.start) << c.name;
    EXPECT_EQ(trim_white_space_end(c.text), c.end) << c.name;
  }
}

}  // namespace
}  // namespace tolvaric
