#include "updates/feed.h"

#include <gtest/gtest.h>

namespace tolvaric::updates {
namespace {

std::string feed(const std::string& version,
                 const std::string& url = "https://cdn.example/p.tar.gz",
                 const std::string& extra = R"(, "signature": "sig")") {
  return R"({"version": ")" + version +
         R"(", "notes": "Fixes", "pub_date": "2026-12-01T10:00:00Z",)" + R"( "url": ")" + url +
         "\"" + extra + "}";
}

TEST(UpdateFeed, OffersOnlyAVersionGreaterThanTheRunningOne) {
  struct Case {
    const char* offered;
    bool taken;
  };
  const Case cases[] = {{"1.2.2", true},    {"1.10.0", true}, {"2", true},       {"1.2.1", false},
                        {"1.2.1.0", false}, {"1.2.0", false}, {"0.99.9", false}, {"v1.3", true}};
  for (const Case& c : cases) {
    const auto offer = read_feed(feed(c.offered), "1.2.1", false);
    ASSERT_TRUE(offer) << c.offered << ": " << offer.error();
    EXPECT_EQ(offer->has_value(), c.taken) << c.offered;
    if (offer->has_value()) {
      EXPECT_EQ((*offer)->version, c.offered);
      EXPECT_EQ((*offer)->notes, "Fixes");
      EXPECT_EQ((*offer)->pub_date, "2026-12-01T10:00:00Z");
      EXPECT_EQ((*offer)->url, "https://cdn.example/p.tar.gz");
      EXPECT_EQ((*offer)->signature, "sig");
    }
  }
}

TEST(UpdateFeed, UnusableFeedsAreErrors) {
  struct Case {
    const char* name;
    std::string json;
    const char* error;
  };
  const Case cases[] = {
      {"not json", "<html>", "The update feed is not a JSON object"},
      {"array", "[1]", "The update feed is not a JSON object"},
      {"no version", R"({"url": "https://x/p"})", "The update feed has no \"version\" text"},
      {"bad version", feed("1.3-beta"), "The update feed's Invalid version: \"1.3-beta\""},
      {"no url", R"({"version": "9.0.0", "signature": "s"})",
       "The update feed has no \"url\" text"},
      {"plain http package", feed("9.0.0", "http://cdn.example/p.tar.gz"),
       "Update addresses must use https: http://cdn.example/p.tar.gz"},
      {"no signature", feed("9.0.0", "https://cdn.example/p.tar.gz", ""),
       "The update feed has no \"signature\" text"},
  };
  for (const Case& c : cases) {
    const auto offer = read_feed(c.json, "1.2.1", false);
    ASSERT_FALSE(offer) << c.name;
    EXPECT_EQ(offer.error(), c.error) << c.name;
  }
}

}  // namespace
}  // namespace tolvaric::updates
