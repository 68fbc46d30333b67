#include "fmod/plan/plan_progress.h"

#include <algorithm>
#include <cmath>

namespace tolvaric::fmod {
namespace {

constexpr std::uint64_t PLAN_STAGE_COUNT = 2;

}  // namespace

void report_plan_progress(const ProgressCallback& callback, std::string_view stage_key,
                          std::string_view phase, std::uint64_t stage_index, std::uint64_t current,
                          std::uint64_t total) {
  if (!callback) return;
  Progress record;
  record.workflow = "plan";
  record.label = "plan";
  record.stageKey = std::string(stage_key);
  record.phase = std::string(phase);
  record.stageIndex = stage_index;
  record.stageCount = PLAN_STAGE_COUNT;
  record.current = current;
  record.total = total;
  double stage_percent = 0.0;
  if (total > 0) {
    const double exact = static_cast<double>(current) / static_cast<double>(total) * 100.0;
    record.percent = static_cast<std::uint64_t>(std::min(std::round(exact), 100.0));
    stage_percent = static_cast<double>(*record.percent);
  }
  const double overall =
      (static_cast<double>(stage_index) - 1.0 + stage_percent / 100.0) * 0.5 * 100.0;
  record.overallPercent = static_cast<std::uint64_t>(std::clamp(std::round(overall), 0.0, 100.0));
  callback(std::move(record));
}

void plan_references_tick(std::uint64_t total, const ProgressCallback& callback,
                          std::uint64_t done) {
  if (done % 200 == 0 || done == total) {
    report_plan_progress(callback, PLAN_REFERENCES_KEY, PLAN_REFERENCES_PHASE, 1, done, total);
  }
}

void plan_compare_tick(std::uint64_t total, const ProgressCallback& callback, std::uint64_t done) {
  if (done % 250 == 0 || done == total) {
    report_plan_progress(callback, PLAN_COMPARE_KEY, PLAN_COMPARE_PHASE, 2, done, total);
  }
}

}  // namespace tolvaric::fmod
