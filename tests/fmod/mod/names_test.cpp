#include "fmod/mod/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::names_tests {
namespace {

struct KeyCase {
  char32_t character;
  std::uint32_t key;
};

TEST(NameCharKey, KeysOfEveryClass) {
  const KeyCase cases[] = {
      {U'\t', 1},      {U'\n', 2},      {U'\r', 5},       {U' ', 6},         {U'_', 7},
      {U'-', 8},       {U'.', 14},      {U'/', 25},       {U'\\', 26},       {U'~', 37},
      {U'$', 38},      {U'0', 100},     {U'9', 109},      {U'a', 200},       {U'A', 200},
      {U'z', 225},     {U'Z', 225},     {U'B', 201},      {0x0001, 65537},   {0x007F, 65663},
      {0x00E9, 65769}, {0x00C9, 65737}, {0xFFFD, 131069}, {0x1F600, 194048},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(name_char_key(c.character), c.key) << "U+" << std::hex << std::uint32_t(c.character);
  }
}

TEST(NameCharKey, PunctuationTableHoldsSpaceControlsAndEveryPrintableNonAlphanumeric) {
  ASSERT_EQ(NAME_PUNCTUATION_ORDER.size(), 38u);
  std::set<char32_t> seen(NAME_PUNCTUATION_ORDER.begin(), NAME_PUNCTUATION_ORDER.end());
  EXPECT_EQ(seen.size(), 38u);
  for (char32_t c = 0x21; c < 0x7F; ++c) {
    const bool alphanumeric =
        (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
    EXPECT_EQ(seen.contains(c), !alphanumeric) << char(c);
  }
  for (std::size_t i = 0; i < NAME_PUNCTUATION_ORDER.size(); ++i) {
    EXPECT_EQ(name_char_key(NAME_PUNCTUATION_ORDER[i]), i + 1);
  }
}

TEST(NameSortKeys, OneKeyPerCharacter) {
  EXPECT_EQ(name_sort_keys(""), std::vector<std::uint32_t>{});
  EXPECT_EQ(name_sort_keys("aB1_"), (std::vector<std::uint32_t>{200, 201, 101, 7}));
  EXPECT_EQ(name_sort_keys("\xC3\xA9z\xF0\x9F\x98\x80"),
            (std::vector<std::uint32_t>{65769, 225, 194048}));
  // An ill-formed byte counts as one replacement character.
  EXPECT_EQ(name_sort_keys("a\xFF"), (std::vector<std::uint32_t>{200, 0xFFFD + 65536}));
}

struct OrderCase {
  std::string a;
  std::string b;
  int expected;  // -1: a first, 0: equal, 1: b first
};

int sign(std::strong_ordering order) {
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

TEST(CompareNames, Examples) {
  const OrderCase cases[] = {
      {"a", "B", -1},
      {"B", "c", -1},
      {"abc", "ABC", -1},
      {"aBc", "Abc", -1},
      {"Abc", "Abc", 0},
      {"abC", "aBc", -1},  // only the first differing letter counts
      {"file10", "file9", -1},
      {"9", "a", -1},
      {"~", "0", -1},
      {"$", "0", -1},
      {"~", "$", -1},
      {"a b", "a_b", -1},
      {"a_b", "a-b", -1},
      {"a-b", "a.b", -1},
      {"a.b", "a/b", -1},
      {"a/b", "a\\b", -1},
      {"Event_A", "Event/A", -1},
      {"Metadata/Event", "Metadata/EventFolder", -1},
      {"", "a", -1},
      {"", " ", -1},
      {"", "", 0},
      {"z", "\xC3\xA9", -1},         // é
      {"z", "\xC3\x89", -1},         // É
      {"\xC3\x89", "\xC3\xA9", -1},  // É before é, no folding
      {"Z", "\x01", -1},             // a control character after every ASCII letter
      {"ab", "AB1", -1},             // a key list that runs out first wins over case
      {"\t", " ", -1},
      // After a long shared prefix the same rules hold.
      {"Metadata/Event/abcd", "Metadata/Event/abcD", -1},
      {"Metadata/Event/\xC3\x89", "Metadata/Event/\xC3\xA9", -1},
      {"Metadata/Event/a", "Metadata/Event/a.xml", -1},
      // Ill-formed bytes compare as U+FFFD: after every other character here, and equal to each
      // other.
      {"x\xC3\xA9", "x\xC3", -1},
      {"x\xFF", "x\xFE", 0},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(sign(compare_names(c.a, c.b)), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
    EXPECT_EQ(sign(compare_names(c.b, c.a)), -c.expected) << '"' << c.b << "\" vs \"" << c.a << '"';
  }
}

TEST(CompareNames, StableSortKeepsEqualNamesInTheirOrder) {
  struct Named {
    std::string name;
    int produced;
  };
  std::vector<Named> list{{"b", 0}, {"A", 1}, {"a", 2}, {"B", 3}, {"a", 4}, {"10", 5}, {"9", 6}};
  std::ranges::stable_sort(
      list, [](const Named& x, const Named& y) { return compare_names(x.name, y.name) < 0; });
  std::vector<int> order;
  for (const Named& n : list)
    order.push_back(n.produced);
  EXPECT_EQ(order, (std::vector<int>{5, 6, 2, 4, 1, 0, 3}));
}

TEST(NameOrderIsLess, OrdersWholePathTexts) {
  std::vector<std::filesystem::path> files{
      "/p/Metadata/Event/b.xml",    "/p/Metadata/Event/B.xml", "/p/Metadata/Event/a.xml",
      "/p/Metadata/Event/\xFF.xml",  // not UTF-8: compares as U+FFFD, after every ASCII letter
      "/p/Metadata/Event/_x.xml",   "/p/Metadata/Event/9.xml"};
  std::ranges::stable_sort(files, name_order_is_less);
  const std::vector<std::filesystem::path> expected{
      "/p/Metadata/Event/_x.xml", "/p/Metadata/Event/9.xml", "/p/Metadata/Event/a.xml",
      "/p/Metadata/Event/b.xml",  "/p/Metadata/Event/B.xml", "/p/Metadata/Event/\xFF.xml"};
  EXPECT_EQ(files, expected);
  EXPECT_FALSE(name_order_is_less("/p/a.xml", "/p/a.xml"));
}

}  // namespace
}  // namespace tolvaric::fmod::names_tests
