#include "fmod/plan/plan_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace tolvaric::fmod {
namespace {

std::vector<Progress> capture(const std::function<void(const ProgressCallback&)>& run) {
  std::vector<Progress> records;
  run([&](Progress p) { records.push_back(std::move(p)); });
  return records;
}

TEST(PlanProgress, RecordsCarryThePlanWorkflowAndRoundedPercents) {
  struct Case {
    std::uint64_t stage;
    std::uint64_t current;
    std::uint64_t total;
    std::optional<std::uint64_t> percent;
    std::uint64_t overall;
  };
  const Case cases[] = {
      {1, 0, 0, std::nullopt, 0}, {2, 0, 0, std::nullopt, 50}, {1, 1, 8, 13, 7},
      {1, 1, 200, 1, 1},          {2, 1, 3, 33, 67},           {2, 7, 5, 100, 100},
      {1, 225, 450, 50, 25},
  };
  for (const auto& c : cases) {
    auto records = capture([&](const ProgressCallback& cb) {
      report_plan_progress(cb, "k", "texto", c.stage, c.current, c.total);
    });
    ASSERT_EQ(records.size(), 1u);
    const Progress& p = records[0];
    EXPECT_EQ(p.percent, c.percent) << c.current << "/" << c.total;
    EXPECT_EQ(p.overallPercent, c.overall) << c.current << "/" << c.total;
    EXPECT_EQ(p.workflow, "plan");
    EXPECT_EQ(p.label, "plan");
    EXPECT_EQ(p.stageCount, 2u);
    EXPECT_EQ(p.stageIndex, c.stage);
    EXPECT_EQ(p.stageKey, "k");
    EXPECT_EQ(p.phase, "texto");
    EXPECT_EQ(p.current, c.current);
    EXPECT_EQ(p.total, c.total);
    EXPECT_FALSE(p.detail.has_value());
    EXPECT_FALSE(p.done.has_value());
  }
  report_plan_progress(ProgressCallback{}, "k", "p", 1, 0, 0);  // no callback: nothing to call
}

TEST(PlanProgress, TicksReportEveryStepAndTheLast) {
  auto counts = [](auto tick, std::uint64_t total) {
    std::vector<std::uint64_t> reported;
    ProgressCallback cb = [&](Progress p) { reported.push_back(*p.current); };
    for (std::uint64_t done = 1; done <= total; ++done)
      tick(total, cb, done);
    return reported;
  };
  EXPECT_EQ(counts(plan_references_tick, 450), (std::vector<std::uint64_t>{200, 400, 450}));
  EXPECT_EQ(counts(plan_compare_tick, 600), (std::vector<std::uint64_t>{250, 500, 600}));
  EXPECT_EQ(counts(plan_compare_tick, 500), (std::vector<std::uint64_t>{250, 500}));
  std::vector<Progress> stage_two;
  plan_compare_tick(
      3, [&](Progress p) { stage_two.push_back(p); }, 3);
  ASSERT_EQ(stage_two.size(), 1u);
  EXPECT_EQ(stage_two[0].stageKey, "plan-compare");
  EXPECT_EQ(stage_two[0].phase, "Comparando com o projeto novo");
  EXPECT_EQ(stage_two[0].stageIndex, 2u);
}

}  // namespace
}  // namespace tolvaric::fmod
