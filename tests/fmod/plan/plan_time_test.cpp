#include "fmod/plan/plan_time.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

TEST(PlanTime, CutsToMillisecondsAndMakesFileSafeIds) {
  using namespace std::chrono;
  // 1 March 2025 12:00:00.1239 UTC
  const sys_days day = year{2025} / March / 1;
  const PlanClock::time_point t =
      time_point_cast<PlanClock::duration>(day + hours{12} + microseconds{123900});
  EXPECT_EQ(plan_timestamp(t), "2025-03-01T12:00:00.123Z");
  EXPECT_EQ(file_safe_timestamp(t), "2025-03-01T12-00-00-123Z");
  EXPECT_EQ(make_plan_id(t), "fmod-plan-2025-03-01T12-00-00-123Z");
  const PlanClock::time_point late =
      time_point_cast<PlanClock::duration>(day + hours{23} + minutes{59} + milliseconds{59999});
  EXPECT_EQ(plan_timestamp(late), "2025-03-01T23:59:59.999Z");
}

}  // namespace
}  // namespace tolvaric::fmod
