#include "updates/version.h"

#include <gtest/gtest.h>

namespace tolvaric::updates {
namespace {

TEST(UpdateVersion, ComparesPartByPartAsNumbers) {
  struct Case {
    const char* left;
    const char* right;
    std::strong_ordering expected;
  };
  const Case cases[] = {
      {"1.2.1", "1.2.1", std::strong_ordering::equal},
      {"1.2.2", "1.2.1", std::strong_ordering::greater},
      {"1.10.0", "1.9.9", std::strong_ordering::greater},
      {"1.2", "1.2.0", std::strong_ordering::equal},
      {"1.2.0.1", "1.2", std::strong_ordering::greater},
      {"v2.0.0", "1.99.99", std::strong_ordering::greater},
      {"0.9.12", "1.0", std::strong_ordering::less},
      {"01.2.1", "1.2.1", std::strong_ordering::equal},
  };
  for (const Case& c : cases) {
    const auto left = parse_version(c.left);
    const auto right = parse_version(c.right);
    ASSERT_TRUE(left && right) << c.left << " " << c.right;
    EXPECT_EQ(compare_versions(*left, *right), c.expected) << c.left << " vs " << c.right;
  }
}

TEST(UpdateVersion, RefusesTextThatIsNotNumbers) {
  for (const char* text : {"", "v", "1..2", "1.2.", ".1", "1.2.3-beta", "1.x", " 1.2", "1.2 "}) {
    const auto parsed = parse_version(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), std::string("Invalid version: \"") + text + "\"");
  }
}

}  // namespace
}  // namespace tolvaric::updates
