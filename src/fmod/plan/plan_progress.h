#pragma once
// The plan's progress records: workflow "plan", label "plan", two stages ("plan-references" and
// "plan-compare"), and the per-item ticks that the worker-pool stages report through.

#include "fmod/mod/progress.h"
#include "support/message_catalogue.h"

#include <cstdint>
#include <string_view>

namespace tolvaric::fmod {

inline constexpr std::string_view PLAN_REFERENCES_KEY = "plan-references";
inline constexpr std::string_view PLAN_REFERENCES_PHASE = messages::PHASE_PLAN_REFERENCES;
inline constexpr std::string_view PLAN_COMPARE_KEY = "plan-compare";
inline constexpr std::string_view PLAN_COMPARE_PHASE = messages::PHASE_PLAN_COMPARE;

// Builds one record and hands it to the callback (when there is one). Percent is absent when the
// total is 0; the overall percent spreads the two stages evenly.
void report_plan_progress(const ProgressCallback& callback, std::string_view stage_key,
                          std::string_view phase, std::uint64_t stage_index, std::uint64_t current,
                          std::uint64_t total);

// Stage 1 after each checked event: reports every 200th and the last.
void plan_references_tick(std::uint64_t total, const ProgressCallback& callback,
                          std::uint64_t done);

// Stage 2 after each compared operation: reports every 250th and the last.
void plan_compare_tick(std::uint64_t total, const ProgressCallback& callback, std::uint64_t done);

}  // namespace tolvaric::fmod
