#include "fmod/analyze/date_baseline.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvaric::fmod {
namespace {

constexpr double BASE = 1700000000000.0;  // a whole second
constexpr double MINUTE = 60000.0;

std::vector<double> repeat(double t, std::size_t n) {
  return std::vector<double>(n, t);
}

std::vector<double> concat(std::initializer_list<std::vector<double>> parts) {
  std::vector<double> out;
  for (const auto& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// n samples spread evenly from `from` over `span` ms.
std::vector<double> spread(double from, double span, std::size_t n) {
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(from + span * double(i) / double(n - 1));
  return out;
}

struct BaselineCase {
  const char* name;
  std::vector<double> samples;
  std::optional<DateBaseline> expected;
};

TEST(DateBaseline, Table) {
  const BaselineCase cases[] = {
      {"499 samples never give a baseline", repeat(BASE, 499), std::nullopt},
      {"500 samples in one second", repeat(BASE + 999.0, 500), DateBaseline{BASE, 1.0, 500, 0.0}},
      {"exactly 60% within three neighbouring seconds",
       concat({repeat(BASE - 1000.0, 100), repeat(BASE, 100), repeat(BASE + 1000.0, 100),
               spread(BASE + 100 * MINUTE, 1e9, 200)}),
       DateBaseline{BASE, 0.6, 500, 0.0}},
      {"just under 60% falls through to the runs, which are scattered too",
       concat({repeat(BASE, 299), spread(BASE + 100 * MINUTE, 1e9, 201)}), std::nullopt},
      // Seconds +1 and +2 both weigh 600; the one met first in the samples wins.
      {"tie of weights, later second met first",
       concat({repeat(BASE + 2000.0, 300), repeat(BASE + 1000.0, 300),
               spread(BASE + 100 * MINUTE, 1e9, 100)}),
       DateBaseline{BASE + 2000.0, 600.0 / 700.0, 700, 0.0}},
      {"tie of weights, earlier second met first",
       concat({repeat(BASE + 1000.0, 300), repeat(BASE + 2000.0, 300),
               spread(BASE + 100 * MINUTE, 1e9, 100)}),
       DateBaseline{BASE + 1000.0, 600.0 / 700.0, 700, 0.0}},
      {"a time before 1970 floors to a negative second", repeat(-1.0, 500),
       DateBaseline{-1000.0, 1.0, 500, 0.0}},
      {"a 40-minute run without gaps holding 70%",
       concat({spread(BASE, 40 * MINUTE, 700), spread(BASE + 1e9, 1e10, 300)}),
       DateBaseline{BASE, 0.7, 1000, 40 * MINUTE}},
      {"a 61-minute run is too long",
       concat({spread(BASE, 61 * MINUTE, 700), spread(BASE + 1e9, 1e10, 300)}), std::nullopt},
      {"two equal runs of half the samples each",
       concat({spread(BASE + 1e8, 10 * MINUTE, 300), spread(BASE, 10 * MINUTE, 300)}),
       std::nullopt},
      {"no dominant moment", spread(BASE, 1e10, 1000), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = compute_date_baseline(c.samples);
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (!got) continue;
    EXPECT_DOUBLE_EQ(got->timeMs, c.expected->timeMs);
    EXPECT_DOUBLE_EQ(got->share, c.expected->share);
    EXPECT_EQ(got->sampleSize, c.expected->sampleSize);
    EXPECT_NEAR(got->spanMs, c.expected->spanMs, 1e-6);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
