#include "fmod/mod/progress.h"
#include "fmod/analyze/analysis_progress.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace tolvaric::fmod {
namespace {

TEST(ProgressJson, OnlyPhaseIsAlwaysWritten) {
  EXPECT_EQ(to_compact_json(progress_to_json(Progress{})), R"({"phase":""})");
  Progress p;
  p.phase = "Lendo";
  EXPECT_EQ(to_compact_json(progress_to_json(p)), R"({"phase":"Lendo"})");
}

TEST(ProgressJson, FullRecordKeepsDeclarationOrder) {
  Progress p;
  p.workflow = "analysis";
  p.total = 9;
  p.stageKey = "assets";
  p.stageIndex = 4;
  p.stageCount = 8;
  p.phase = "Lendo assets";
  p.percent = 11;
  p.overallPercent = 39;
  p.label = "donor";
  p.done = false;
  p.detail = "Assets/a \"b\".wav";
  p.current = 1;
  EXPECT_EQ(to_compact_json(progress_to_json(p)),
            R"({"current":1,"detail":"Assets/a \"b\".wav","done":false,"label":"donor",)"
            R"("overallPercent":39,"percent":11,"phase":"Lendo assets","stageCount":8,)"
            R"("stageIndex":4,"stageKey":"assets","total":9,"workflow":"analysis"})");
}

struct PercentCase {
  bool light;
  std::uint64_t stageIndex;
  std::uint64_t stageCount;
  std::uint64_t current;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> percent;
  std::uint64_t overall;
  std::uint64_t reportedIndex;
};

TEST(AnalysisProgress, PercentAndOverallPercent) {
  const PercentCase cases[] = {
      {false, 2, 8, 30, 120, 25, 16, 2},
      {false, 8, 8, 1, 3, 33, 92, 8},
      {false, 4, 8, 150, std::nullopt, std::nullopt, 38, 4},
      {false, 1, 8, 0, 0, std::nullopt, 0, 1},
      {true, 3, 3, 0, 10, 0, 67, 3},
      // current beyond total is capped at 100
      {false, 1, 8, 12, 10, 100, 13, 1},
      // halves go away from zero: 1/8 of a stage is 12.5
      {false, 1, 8, 1, 8, 13, 2, 1},
      {false, 8, 8, 5, 5, 100, 100, 8},
      // light mode clamps the stage number into 1..3
      {true, 7, 3, 0, 4, 0, 67, 3},
      {true, 0, 3, 0, 4, 0, 0, 1},
      // a stage count of 0 counts as 1
      {false, 1, 0, 1, 2, 50, 50, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "stage " << c.stageIndex << "/" << c.stageCount << " "
                                      << c.current << " light " << c.light);
    ProgressCallback none;
    AnalysisProgressReporter reporter{none, "target", c.stageCount, c.light};
    Progress p = analysis_progress_record(reporter, "k", "phase", c.stageIndex, c.current, c.total);
    EXPECT_EQ(p.percent, c.percent);
    EXPECT_EQ(p.overallPercent, c.overall);
    EXPECT_EQ(p.stageIndex, c.reportedIndex);
    EXPECT_EQ(p.stageCount, std::max<std::uint64_t>(c.stageCount, 1));
    EXPECT_EQ(p.current, c.current);
    EXPECT_EQ(p.total, c.total);
  }
}

TEST(AnalysisProgress, RecordCarriesLabelWorkflowAndOptionalFields) {
  std::vector<Progress> seen;
  ProgressCallback callback = [&](Progress p) { seen.push_back(std::move(p)); };
  AnalysisProgressReporter reporter{callback, "", 8, false};
  report_analysis_stage(reporter, STAGE_ASSETS, 300, std::nullopt, "Assets/x.wav");
  report_analysis_stage(reporter, STAGE_ASSETS, 301, 301, std::nullopt, true);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(to_compact_json(progress_to_json(seen[0])),
            R"({"current":300,"detail":"Assets/x.wav","label":"","overallPercent":38,)"
            R"("phase":"Lendo assets","stageCount":8,"stageIndex":4,"stageKey":"assets",)"
            R"("workflow":"analysis"})");
  EXPECT_EQ(to_compact_json(progress_to_json(seen[1])),
            R"({"current":301,"done":true,"label":"","overallPercent":50,"percent":100,)"
            R"("phase":"Lendo assets","stageCount":8,"stageIndex":4,"stageKey":"assets",)"
            R"("total":301,"workflow":"analysis"})");
}

TEST(AnalysisProgress, StageTickReportsEveryStepAndTheLast) {
  std::mutex lock;
  std::vector<std::uint64_t> currents;
  ProgressCallback callback = [&](Progress p) {
    std::lock_guard guard(lock);
    EXPECT_EQ(p.stageKey, "event-index");
    EXPECT_EQ(p.phase, "Lendo indice de eventos");
    EXPECT_EQ(p.stageIndex, 2u);
    EXPECT_EQ(p.total, 130u);
    currents.push_back(*p.current);
  };
  AnalysisProgressReporter reporter{callback, "donor", 8, false};
  auto tick = analysis_stage_tick(reporter, STAGE_EVENT_INDEX, 60, 130);
  for (std::uint64_t i = 1; i <= 130; ++i)
    tick(i);
  EXPECT_EQ(currents, (std::vector<std::uint64_t>{60, 120, 130}));
}

TEST(AnalysisProgress, LightModeNumbersTheEventsStageThree) {
  std::vector<Progress> seen;
  ProgressCallback callback = [&](Progress p) { seen.push_back(std::move(p)); };
  AnalysisProgressReporter reporter{callback, "output", ANALYSIS_LIGHT_STAGE_COUNT, true};
  report_analysis_stage(reporter, STAGE_EVENTS, 2, 2);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].stageIndex, 3u);
  EXPECT_EQ(seen[0].stageCount, 3u);
  EXPECT_EQ(seen[0].overallPercent, 100u);
}

}  // namespace
}  // namespace tolvaric::fmod
