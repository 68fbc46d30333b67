#pragma once
// Time stamps of plans, output folders, backups and manifests.

#include <chrono>
#include <string>

namespace tolvaric::fmod {

using PlanClock = std::chrono::system_clock;

// "%Y-%m-%dT%H:%M:%S.mmmZ" in UTC; the sub-millisecond part is cut, never rounded.
std::string plan_timestamp(PlanClock::time_point time);

// plan_timestamp with every "." and ":" replaced by "-", for file and folder names.
std::string file_safe_timestamp(PlanClock::time_point time);

// "fmod-plan-" + file_safe_timestamp.
std::string make_plan_id(PlanClock::time_point time);

}  // namespace tolvaric::fmod
