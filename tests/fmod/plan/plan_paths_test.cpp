/*
 * Pins the text rules for paths inside a project: cleaning separators, building comparison keys,
 * cutting prefixes and suffixes, and joining parts. Display paths keep their letter case, while
 * keys are trimmed and lower-cased so that different spellings of one path compare equal. The
 * prefix and lookup helpers turn their argument into such a key before they compare.
 */
#include "fmod/plan/plan_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvaric::fmod {
namespace {

struct TextCase {
  const char* input;
  const char* expected;
};

// Leading slashes go first, then a single "./": "/./x" becomes "./x" and then "x", while "././x"
// loses one dot only. Inner double slashes, outer spaces and ".." stay.
TEST(NormalizeRelativePath, KeepsEverythingButSeparatorsAndOneLeadingDot) {
  const TextCase cases[] = {
      {"\\Assets\\a.wav", "Assets/a.wav"},
      {"/./x", "x"},
      {"././x", "./x"},
      {"./", ""},
      {"a//b/", "a//b/"},
      {"///", ""},
      {" Assets/A.WAV ", " Assets/A.WAV "},
      {"../x", "../x"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_relative_path(c.input), c.expected) << c.input;
}

TEST(NormalizePathKey, TrimsSlashesAndLowerCasesUnicode) {
  // Capital sigma at the end of a word becomes the final form (CF 82), so lower-casing has to look
  // at context. The em space literal is split before "Banks" because B is a hex digit and would be
  // read into the escape.
  const TextCase cases[] = {
      {"  Music\\Ambience/ ", "music/ambience"},
      {"///", ""},
      {"\xC3\x89V\xC3\x89"
       "NEMENT/\xCE\x91\xCE\xA3",
       "\xC3\xA9v\xC3\xA9"
       "nement/\xCE\xB1\xCF\x82"},  // ÉVÉNEMENT/ΑΣ
      {"\xE2\x80\x83"
       "Banks\t",
       "banks"},  // em space, tab
      {"a/B", "a/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_path_key(c.input), c.expected) << c.input;
}

// Without a slash after it, "assets" is no prefix and gives nullopt, unlike "assets/", which gives
// an empty rest. asset_relative_path cleans the path first and returns it unstripped when the
// prefix is absent.
TEST(AssetsPrefix, StripsOnlyAWholeLeadingAssetsFolder) {
  EXPECT_EQ(strip_assets_prefix("ASSETS/x"), "x");
  EXPECT_EQ(strip_assets_prefix("assets/"), "");
  EXPECT_EQ(strip_assets_prefix("assets"), std::nullopt);
  EXPECT_EQ(strip_assets_prefix("assetsx/y"), std::nullopt);
  EXPECT_EQ(asset_relative_path("\\Assets\\VO\\Ru"), "VO/Ru");
  EXPECT_EQ(asset_relative_path("./assets/a.wav"), "a.wav");
  EXPECT_EQ(asset_relative_path("Sounds/a.wav"), "Sounds/a.wav");
}

// strip_suffix_ignore_ascii_case may leave an empty text, but base_name_without_suffix matches
// case exactly and keeps a name that is nothing but the suffix.
TEST(SuffixHelpers, CutSuffixesByTheirOwnCaseRules) {
  EXPECT_EQ(strip_suffix_ignore_ascii_case("{A}.XML", ".xml"), "{A}");
  EXPECT_EQ(strip_suffix_ignore_ascii_case(".xml", ".xml"), "");
  EXPECT_EQ(strip_suffix_ignore_ascii_case("xml", ".xml"), std::nullopt);
  EXPECT_EQ(base_name_without_suffix("Metadata/Event/{1}.xml/", ".xml"), "{1}");
  EXPECT_EQ(base_name_without_suffix(".xml", ".xml"), ".xml");
  EXPECT_EQ(base_name_without_suffix("a/{1}.XML", ".xml"), "{1}.XML");
  EXPECT_EQ(base_name_without_suffix("Voice/en/hello.WAV", ""), "hello.WAV");
  EXPECT_EQ(base_name_without_suffix("///", ".xml"), "");
}

// ".." cannot climb above "/", but is kept at the start of a relative path. An empty result
// becomes ".", and a trailing slash survives.
TEST(NormalizeJoinedPath, NormalisesLikeAPosixPath) {
  struct Case {
    std::vector<std::string> parts;
    const char* expected;
  };
  const Case cases[] = {
      {{".cache", "a/../b.pdc"}, ".cache/b.pdc"},
      {{"", "../x"}, "../x"},
      {{"/", "../x"}, "/x"},
      {{"a/.."}, "."},
      {{"Assets/Voice/", "hello.WAV"}, "Assets/Voice/hello.WAV"},
      {{"a/", "b/"}, "a/b/"},
      {{"../../a", ".."}, "../.."},
      {{}, "."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_joined_path(c.parts), c.expected);
}

TEST(CachePdcPath, PutsTheIdIntoTheCacheFolder) {
  EXPECT_EQ(cache_pdc_path("{abc}"), ".cache/{abc}.pdc");
}

// The match must end at a slash or at the end of the key, so "musicbox/x" is outside "music".
TEST(PathKeyUnderPrefix, MatchesTheFolderAndItsChildrenOnly) {
  struct Case {
    const char* path;
    bool under;
  };
  const Case cases[] = {{"Music/Theme", true}, {"music", true},           {"Musical/Theme", false},
                        {"musicbox/x", false}, {" Music\\Theme/ ", true}, {"Other/music", false}};
  for (const auto& c : cases)
    EXPECT_EQ(path_key_under_prefix(c.path, "music"), c.under) << c.path;
}

// The keys must already be normalised and sorted. Only a whole key matches: "music/theme" does not
// cover its child "music/theme/loop".
TEST(SortedKeysContain, SearchesTheKeyOfTheText) {
  const std::vector<std::string> keys = {"a/b", "music/theme", "z"};
  EXPECT_TRUE(sorted_keys_contain(keys, " Music\\Theme/"));
  EXPECT_FALSE(sorted_keys_contain(keys, "music/theme/loop"));
  EXPECT_FALSE(sorted_keys_contain({}, "a"));
}

}  // namespace
}  // namespace tolvaric::fmod
