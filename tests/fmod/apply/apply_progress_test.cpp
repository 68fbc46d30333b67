#include "fmod/apply/apply_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvaric::fmod {
namespace {

TEST(ApplyProgress, PercentAndOverallPercentRoundHalvesUpAndClamp) {
  struct Case {
    bool direct;
    std::uint64_t stage, current;
    std::optional<std::uint64_t> total;
    std::optional<std::uint64_t> percent;
    std::uint64_t overall;
  };
  const std::vector<Case> cases = {
      {false, 5, 1, 2, 50, 75},  // stage 5 of 6 at 50 %
      {false, 1, 0, 1, 0, 0},
      {false, 6, 1, 1, 100, 100},
      {false, 4, 0, std::nullopt, std::nullopt, 50},
      {false, 4, 7, 0, std::nullopt, 50},  // a total of 0 gives no percent
      {false, 1, 1, 8, 13, 2},             // 12.5 % rounds up; 12.5 / 6 = 2.08
      {false, 1, 1, 3, 33, 6},             // 33.3 %; 33 / 6 = 5.5 rounds up
      {true, 5, 1, 2, 50, 90},             // direct mode has five stages
      {true, 4, 2, 2, 100, 80},
      {false, 3, 9, 4, 100, 50},   // more done than the total: 100 %
      {false, 9, 1, 1, 100, 100},  // a stage past the count is clamped
      {false, 0, 0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stage << " current " << c.current);
    const ApplyProgressReporter reporter = make_apply_progress_reporter({}, c.direct);
    const Progress record =
        apply_progress_record(reporter, "k", "Fase", c.stage, c.current, c.total, "d", true);
    EXPECT_EQ(record.percent, c.percent);
    EXPECT_EQ(record.overallPercent, c.overall);
    EXPECT_EQ(record.stageCount, c.direct ? 5u : 6u);
  }
}

TEST(ApplyProgress, RecordCarriesTheApplyWorkflowAndWhatWasPassed) {
  std::vector<Progress> sent;
  const ApplyProgressReporter reporter =
      make_apply_progress_reporter([&](Progress p) { sent.push_back(std::move(p)); }, true);
  report_apply_stage(reporter, APPLY_STAGE_FILES, 3, 4, "Assets/a.wav");
  report_apply_stage(reporter, APPLY_STAGE_VALIDATE, 0, 1);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].workflow, "apply");
  EXPECT_EQ(sent[0].label, "apply");
  EXPECT_EQ(sent[0].stageKey, "apply-files");
  EXPECT_EQ(sent[0].phase, "Aplicando arquivos planejados");
  EXPECT_EQ(sent[0].stageIndex, 4u);
  EXPECT_EQ(sent[0].current, 3u);
  EXPECT_EQ(sent[0].total, 4u);
  EXPECT_EQ(sent[0].detail, "Assets/a.wav");
  EXPECT_EQ(sent[0].done, std::nullopt);
  EXPECT_EQ(sent[1].stageIndex, 5u);
  // An empty callback is allowed and sends nothing.
  report_apply_stage(make_apply_progress_reporter({}, false), APPLY_STAGE_COPY, 0);
}

}  // namespace
}  // namespace tolvaric::fmod
