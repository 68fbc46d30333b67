#include "fmod/project_files/file_times.h"

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

TEST(FileTimes, MillisecondsKeepTheSubMillisecondPart) {
  struct Case {
    struct timespec time;
    double ms;
  };
  const Case cases[] = {
      {{0, 0}, 0.0},
      {{1, 500'000}, 1000.5},
      {{1'700'000'000, 123'456'789}, 1'700'000'000'123.456789},
      {{-1, 0}, 0.0},  // before 1970
      {{-86'400, 999'999'999}, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(time_spec_to_ms(c.time), c.ms) << c.time.tv_sec << "." << c.time.tv_nsec;
  }
}

TEST(FileTimes, ModifiedTimeOfAFileOnDisk) {
  testing::TempDir dir;
  const auto file = dir / "f.xml";
  testing::write_file(file, "x");
  testing::set_mtime_ms(file, -5000);  // before 1970
  auto metadata = file_metadata(file);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(modified_time_ms(*metadata), 0.0);

  testing::set_mtime_ms(file, 1'650'000'000'250);
  metadata = file_metadata(file);
  ASSERT_TRUE(metadata.has_value());
  EXPECT_DOUBLE_EQ(modified_time_ms(*metadata), 1'650'000'000'250.0);

  EXPECT_FALSE(file_metadata(dir / "missing").has_value());
}

}  // namespace
}  // namespace tolvaric::fmod
