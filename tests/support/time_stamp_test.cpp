#include "support/time_stamp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "common/test_support.h"

namespace tolvaric {
namespace {

namespace fs = std::filesystem;

TEST(FileTimeToMs, ReadsTheTimeSetOnAFile) {
  testing::TempDir dir;
  const fs::path file = dir / "a.xml";
  testing::write_file(file, "x");
  const std::int64_t cases[] = {1'700'000'000'123, 1'000, 86'400'000, 4'102'444'800'999};
  for (std::int64_t ms : cases) {
    testing::set_mtime_ms(file, ms);
    EXPECT_DOUBLE_EQ(file_time_to_ms(fs::last_write_time(file)), static_cast<double>(ms)) << ms;
  }
}

TEST(FileTimeToMs, KeepsSubMillisecondPartAsAFraction) {
  const auto sys = std::chrono::sys_time<std::chrono::nanoseconds>(
      std::chrono::nanoseconds(1'700'000'000'123'456'789));
  const auto file_time = std::chrono::file_clock::from_sys(sys);
  EXPECT_NEAR(file_time_to_ms(file_time), 1'700'000'000'123.456789, 1e-3);
}

TEST(FileTimeToMs, TimesBefore1970AreZero) {
  const auto sys = std::chrono::sys_seconds(std::chrono::seconds(-5));
  EXPECT_EQ(file_time_to_ms(std::chrono::file_clock::from_sys(sys)), 0.0);
}

TEST(FormatUtcTimestamp, MillisecondStamps) {
  EXPECT_EQ(format_utc_timestamp(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(format_utc_timestamp(1'700'000'000'123), "2023-11-14T22:13:20.123Z");
  EXPECT_EQ(format_utc_timestamp(-1), "1969-12-31T23:59:59.999Z");
}

TEST(NowUnixMs, FollowsTheSystemClock) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::int64_t now = now_unix_ms();
  EXPECT_GE(now, before);
  EXPECT_LT(now - before, 60'000);
}

}  // namespace
}  // namespace tolvaric
