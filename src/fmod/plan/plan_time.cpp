#include "fmod/plan/plan_time.h"

#include "support/time_stamp.h"

#include <algorithm>

namespace tolvaric::fmod {

std::string plan_timestamp(PlanClock::time_point time) {
  // floor, not duration_cast: a time before 1970 must not round towards the epoch.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch());
  return format_utc_timestamp(ms.count());
}

std::string file_safe_timestamp(PlanClock::time_point time) {
  std::string text = plan_timestamp(time);
  std::replace(text.begin(), text.end(), '.', '-');
  std::replace(text.begin(), text.end(), ':', '-');
  return text;
}

std::string make_plan_id(PlanClock::time_point time) {
  return "fmod-plan-" + file_safe_timestamp(time);
}

}  // namespace tolvaric::fmod
