/*
 * Turns a stage and a count into a progress record and hands it to the job's callback. A stage
 * report picks the index for the reporter's mode and goes through the general report, which
 * returns early when there is no callback and otherwise has the record built and sent. Nothing is
 * remembered between reports, so a record depends only on the reporter and the arguments.
 */
#include "fmod/apply/apply_progress.h"

#include <algorithm>

namespace tolvaric::fmod {
namespace {

// numerator / denominator to the nearest whole number, halves up (the values are never
// negative, so this is "halves away from zero"); exact for every 64-bit input.
std::uint64_t rounded_ratio(unsigned __int128 numerator, unsigned __int128 denominator) {
  // Adding half the denominator before the division does the rounding, and doubling both sides
  // keeps that half whole: 200 / 3 becomes 403 / 6 = 67. The denominator must not be zero.
  return static_cast<std::uint64_t>((2 * numerator + denominator) / (2 * denominator));
}

}  // namespace

ApplyProgressReporter make_apply_progress_reporter(ProgressCallback callback, bool direct) {
  return ApplyProgressReporter{std::move(callback),
                               direct ? DIRECT_APPLY_STAGE_COUNT : COPY_APPLY_STAGE_COUNT, direct};
}

Progress apply_progress_record(const ApplyProgressReporter& reporter, std::string_view stage_key,
                               std::string_view phase, std::uint64_t stage_index,
                               std::uint64_t current, std::optional<std::uint64_t> total,
                               std::optional<std::string> detail, std::optional<bool> done) {
  // At least 1, because the overall percentage divides by it.
  const std::uint64_t stage_count = std::max<std::uint64_t>(reporter.stageCount, 1);
  Progress record;
  record.workflow = "apply";
  record.label = "apply";
  record.stageKey = std::string(stage_key);
  record.phase = std::string(phase);
  record.stageIndex = stage_index;
  record.stageCount = stage_count;
  record.current = current;
  record.total = total;
  record.detail = std::move(detail);
  record.done = done;
  // Without a total, or with a total of zero, percent stays unset and the stage counts as 0
  // percent below.
  if (total && *total != 0) {
    // Widened before the multiplication so that a large count cannot overflow, and capped for a
    // count above its total.
    record.percent = std::min<std::uint64_t>(
        rounded_ratio(static_cast<unsigned __int128>(current) * 100, *total), 100);
  }
  // ((stageIndex - 1) + percent / 100) / stageCount x 100, in hundredths of a stage.
  const std::uint64_t percent = record.percent.value_or(0);
  std::uint64_t overall = 0;
  // Stages count from 1; index 0 would wrap around in the subtraction, so it leaves the overall
  // figure at 0.
  if (stage_index >= 1) {
    // Stage 5 of 6 at 50 percent gives 4 * 100 + 50 = 450, and 450 / 6 = 75 overall.
    const unsigned __int128 progressed =
        static_cast<unsigned __int128>(stage_index - 1) * 100 + percent;
    overall = rounded_ratio(progressed, stage_count);
  }
  record.overallPercent = std::min<std::uint64_t>(overall, 100);
  return record;
}

void report_apply_progress(const ApplyProgressReporter& reporter, std::string_view stage_key,
                           std::string_view phase, std::uint64_t stage_index, std::uint64_t current,
                           std::optional<std::uint64_t> total, std::optional<std::string> detail,
                           std::optional<bool> done) {
  if (!reporter.callback) return;
  // Runs on the calling thread with no lock taken here, so reports made side by side can reach the
  // callback side by side.
  reporter.callback(apply_progress_record(reporter, stage_key, phase, stage_index, current, total,
                                          std::move(detail), done));
}

std::uint64_t apply_stage_index(const ApplyProgressReporter& reporter, const ApplyStage& stage) {
  return reporter.direct ? stage.directIndex : stage.copyIndex;
}

void report_apply_stage(const ApplyProgressReporter& reporter, const ApplyStage& stage,
                        std::uint64_t current, std::optional<std::uint64_t> total,
                        std::optional<std::string> detail, std::optional<bool> done) {
  report_apply_progress(reporter, stage.key, stage.phase, apply_stage_index(reporter, stage),
                        current, total, std::move(detail), done);
}

}  // namespace tolvaric::fmod
