/*
 * Turns a stage and its item counts into one progress record and hands it to the reporter's
 * callback. Whole-stage reports and parallel ticks meet in report_analysis_progress, which builds
 * the record through analysis_progress_record. The stage number is chosen for the reporter's mode
 * before it gets there, and light mode clamps it once more. The stage percent is worked out first,
 * since the overall percent is derived from it.
 */
#include "fmod/analyze/analysis_progress.h"

#include <algorithm>
#include <cmath>

namespace tolvaric::fmod {

namespace {

// std::round takes halves away from zero, which is the rounding the page's bars expect.
std::uint64_t rounded_percent(double value) {
  double r = std::round(value);
  // Written as a negated test so that NaN gives 0 along with negative values; casting either to an
  // unsigned integer would be undefined.
  if (!(r > 0.0)) return 0;
  if (r > 100.0) return 100;
  return static_cast<std::uint64_t>(r);
}

}  // namespace

Progress analysis_progress_record(const AnalysisProgressReporter& reporter,
                                  std::string_view stage_key, std::string_view phase,
                                  std::uint64_t stage_index, std::uint64_t current,
                                  std::optional<std::uint64_t> total,
                                  std::optional<std::string> detail, std::optional<bool> done) {
  // At least 1, because the overall percent divides by it.
  const std::uint64_t stageCount = std::max<std::uint64_t>(reporter.stageCount, 1);

  std::optional<std::uint64_t> percent;
  // Without a total, or with a total of 0, the percent stays empty and the stage adds nothing to
  // the overall bar.
  if (total && *total > 0) {
    percent = rounded_percent(static_cast<double>(current) / static_cast<double>(*total) * 100.0);
  }

  std::uint64_t index = stage_index;
  if (reporter.light) {
    // The inner min caps the number at the reporter's count, and the outer max then lifts a 0 to
    // 1.
    index = std::max<std::uint64_t>(std::min(reporter.stageCount, stage_index), 1);
  }

  // The stage enters as its rounded percent, not as the exact fraction: the overall bar must agree
  // with the stage bar the page shows beside it.
  const double p = static_cast<double>(percent.value_or(0));
  // Stages before this one count as complete: stage 3 of 8 at 50 percent gives (2 + 0.5) / 8 * 100
  // = 31.25, shown as 31.
  const double overall =
      ((static_cast<double>(index) - 1.0) + p / 100.0) / static_cast<double>(stageCount) * 100.0;

  Progress record;
  record.current = current;
  record.detail = std::move(detail);
  record.done = done;
  record.label = reporter.label;
  record.overallPercent = rounded_percent(overall);
  record.percent = percent;
  record.phase = std::string(phase);
  record.stageCount = stageCount;
  record.stageIndex = index;
  record.stageKey = std::string(stage_key);
  record.total = total;
  record.workflow = "analysis";
  return record;
}

void report_analysis_progress(const AnalysisProgressReporter& reporter, std::string_view stage_key,
                              std::string_view phase, std::uint64_t stage_index,
                              std::uint64_t current, std::optional<std::uint64_t> total,
                              std::optional<std::string> detail, std::optional<bool> done) {
  // Checked first, so without a callback no record is built.
  if (!reporter.callback) return;
  reporter.callback(analysis_progress_record(reporter, stage_key, phase, stage_index, current,
                                             total, std::move(detail), done));
}

std::uint64_t analysis_stage_number(const AnalysisProgressReporter& reporter,
                                    const AnalysisStage& stage) {
  return reporter.light ? stage.lightIndex : stage.index;
}

void report_analysis_stage(const AnalysisProgressReporter& reporter, const AnalysisStage& stage,
                           std::uint64_t current, std::optional<std::uint64_t> total,
                           std::optional<std::string> detail, std::optional<bool> done) {
  report_analysis_progress(reporter, stage.key, stage.phase, analysis_stage_number(reporter, stage),
                           current, total, std::move(detail), done);
}

void AnalysisStageTick::operator()(std::uint64_t finished) const {
  // With step 100 and total 320 this reports at 100, 200, 300 and 320. The test for a step above 0
  // keeps the modulo from dividing by zero; step 0 leaves just the final report.
  if (finished == total || (step > 0 && finished % step == 0)) {
    report_analysis_progress(*reporter, stageKey, phase, stageIndex, finished, total);
  }
}

AnalysisStageTick analysis_stage_tick(const AnalysisProgressReporter& reporter,
                                      const AnalysisStage& stage, std::uint64_t step,
                                      std::uint64_t total) {
  // The tick keeps the reporter's address, so the reporter must outlive every call of the tick.
  return AnalysisStageTick{
      &reporter, stage.key, stage.phase, analysis_stage_number(reporter, stage), step, total};
}

}  // namespace tolvaric::fmod
