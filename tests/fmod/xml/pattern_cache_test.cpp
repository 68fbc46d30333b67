#include "fmod/xml/pattern_cache.h"

#include <gtest/gtest.h>
#include <re2/re2.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fmod/xml/regex_match.h"

namespace tolvaric::fmod {
namespace {

void race_for_object_block(const std::string& name) {
  SCOPED_TRACE(name);
  const std::string key = "object-block:" + name;
  constexpr int THREADS = 12;
  std::atomic<int> ready{0};
  std::vector<XmlPattern> handles(THREADS);
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i) {
    threads.emplace_back([&, i] {
      ready.fetch_add(1);
      while (ready.load() < THREADS) {
      }
      handles[i] = object_block_regex(name);
    });
  }
  for (std::thread& t : threads)
    t.join();

  const std::string text = "<object class=\"" + name + "\" id=\"{e}\">\n</object>";
  for (const XmlPattern& handle : handles) {
    ASSERT_NE(handle, nullptr);
    std::optional<RegexMatch> match = find_first_match(*handle, text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->groups[0], text);
    EXPECT_EQ(match->groups[1], "{e}");
  }
  EXPECT_TRUE(xml_pattern_cache_contains(key));
  // Once stored, every later request is served the stored expression.
  const XmlPattern later = object_block_regex(name);
  EXPECT_EQ(later, object_block_regex(name));
}

TEST(XmlPatternCache, ConcurrentFirstRequestsAllGetAWorkingPattern) {
  // ctest runs each test in its own process, so "Event" starts on a miss there; the second name
  // is asked for nowhere else and starts on a miss in any run.
  race_for_object_block("Event");
  race_for_object_block("CacheRace.Only(here)");
}

TEST(XmlPatternCache, KindsAndNamesAreSeparateEntries) {
  const XmlPattern value = property_value_regex("cache-test-a.b");
  const XmlPattern block = property_block_regex("cache-test-a.b");
  EXPECT_NE(value, block);
  EXPECT_TRUE(xml_pattern_cache_contains("prop-value:cache-test-a.b"));
  EXPECT_TRUE(xml_pattern_cache_contains("property:cache-test-a.b"));
  // The key holds the raw name, not the escaped one.
  EXPECT_FALSE(xml_pattern_cache_contains("prop-value:cache-test-a\\.b"));
  EXPECT_EQ(value->NumberOfCapturingGroups(), 1);
  EXPECT_EQ(block->NumberOfCapturingGroups(), 0);
}

}  // namespace
}  // namespace tolvaric::fmod
