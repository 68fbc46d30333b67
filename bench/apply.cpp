// A copy-mode apply of a generated pair at the game's scale, stage by stage, with the copy stage
// next to `cp -a` of the same new project in the same run.
//
//   bench_apply [scale] [edited events] [runs]
//
// The new project is the scale project (about 4,200 events at scale 1); the old one is the same
// project with `edited events` events saved again by the user. Each run is the whole apply as the
// page starts it without a plan: both analyses, the plan builder, the copy, the planned files and
// the validation. A second figure times the apply that reuses a plan made beforehand (the page's
// road after "plan"), where the plan check stands in for the analyses and the plan.
// Goal: the copy stage within 1.5x `cp -a`.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "fixturegen/project_writer.h"
#include "fixturegen/scale.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/plan/build_plan.h"

namespace fs = std::filesystem;
using tolvaric::bench::Clock;
using tolvaric::bench::run_cp;
using tolvaric::bench::seconds_since;
using namespace tolvaric;
using namespace tolvaric::fmod;

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

std::shared_ptr<const ProjectInventory> analyse(const fs::path& root, const char* label,
                                                double& seconds) {
  CancelFlag cancel{false};
  const auto start = Clock::now();
  auto inventory = read_project_inventory(root.string(), label, {}, {}, cancel);
  seconds = seconds_since(start);
  if (!inventory) fail(inventory.error());
  return std::make_shared<const ProjectInventory>(std::move(*inventory));
}

// First moment each apply stage reported, relative to the start of the apply.
struct StageClock {
  std::mutex lock;
  Clock::time_point start = Clock::now();
  std::map<std::string, double> first;
  std::vector<std::string> order;
  void operator()(const Progress& record) {
    if (record.workflow != "apply" || !record.stageKey) return;
    std::lock_guard guard(lock);
    if (first.contains(*record.stageKey)) return;
    first[*record.stageKey] = seconds_since(start);
    order.push_back(*record.stageKey);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::size_t edited = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 500;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;

  const fs::path work = fs::temp_directory_path() / ("bench-apply-" + std::to_string(::getpid()));
  fs::create_directories(work);
  fixturegen::ProjectDef target_def = fixturegen::make_scale_def(scale, 7);
  fixturegen::ProjectDef donor_def = target_def;
  std::vector<std::string> edited_ids;
  for (std::size_t i = 0; i < donor_def.events.size() && edited_ids.size() < edited; i += 3) {
    donor_def.events[i].revision += 1;
    edited_ids.push_back(donor_def.events[i].id);
  }
  if (auto w = fixturegen::write_project(target_def, work / "target"); !w) fail(w.error());
  if (auto w = fixturegen::write_project(donor_def, work / "donor"); !w) fail(w.error());

  double target_seconds = 0;
  double donor_seconds = 0;
  auto target = analyse(work / "target", "target", target_seconds);
  auto donor = analyse(work / "donor", "donor", donor_seconds);

  CancelFlag cancel{false};
  const auto plan_start = Clock::now();
  auto built = build_migration_plan(*target, *donor, std::nullopt, "aggressive", {}, cancel);
  const double plan_seconds = seconds_since(plan_start);
  if (!built) fail(built.error());
  auto cached = std::make_shared<PlanCacheEntry>();
  cached->target = target;
  cached->donor = donor;
  cached->plan = std::make_shared<const MigrationPlan>(std::move(*built));

  std::printf(
      "pair: scale %.2f, %zu events, %zu edited; analyses %.3f s + %.3f s, plan %.3f s "
      "(%zu operations)\n",
      scale, target->events.size(), edited_ids.size(), target_seconds, donor_seconds, plan_seconds,
      cached->plan->operations.size());
  double best_cp = 1e9;
  double best_copy = 1e9;
  std::map<std::string, double> best_stage;
  double best_total = 1e9;
  double best_reused = 1e9;
  for (int run = 0; run < runs; ++run) {
    const fs::path out = work / ("out-" + std::to_string(run));
    best_cp = std::min(best_cp, run_cp(work / "target", work / ("cp-" + std::to_string(run))));

    ApplyRequest request;
    request.applyMode = fmod::ApplyMode::Copy;
    request.targetProjectPath = (work / "target").string();
    request.donorProjectPath = (work / "donor").string();
    request.outputRootPath = out.string();
    JobCancellation job;
    auto clock = std::make_shared<StageClock>();
    const ProgressCallback progress = [clock](const Progress& record) { (*clock)(record); };
    const auto start = Clock::now();
    auto result = apply_migration(request, nullptr, progress, job);
    const double total = seconds_since(start);
    if (!result) fail(result.error());
    best_total = std::min(best_total, total);
    for (std::size_t i = 0; i < clock->order.size(); ++i) {
      const std::string& key = clock->order[i];
      const double end = i + 1 < clock->order.size() ? clock->first[clock->order[i + 1]] : total;
      const double seconds = end - clock->first[key];
      best_stage[key] = best_stage.contains(key) ? std::min(best_stage[key], seconds) : seconds;
    }
    best_copy = std::min(best_copy, best_stage["copy-target"]);
    if (result->validation.transplantedEventCount == 0) fail("the apply transplanted nothing");

    JobCancellation reuse_job;
    const auto reuse_start = Clock::now();
    auto reused = apply_migration(request, cached, {}, reuse_job);
    if (!reused) fail(reused.error());
    best_reused = std::min(best_reused, seconds_since(reuse_start));
    fs::remove_all(out);
    fs::remove_all(work / ("cp-" + std::to_string(run)));
  }
  for (const char* key : {"target-analysis", "donor-analysis", "plan", "copy-target", "apply-files",
                          "validate-output"}) {
    if (best_stage.contains(key)) std::printf("  %-16s %8.3f s\n", key, best_stage[key]);
  }
  std::printf(
      "apply total %.3f s (reusing the plan %.3f s); copy stage %.3f s, cp -a %.3f s, "
      "ratio %.2f (goal <= 1.5)\n",
      best_total, best_reused, best_copy, best_cp, best_copy / best_cp);
  fs::remove_all(work);
  return 0;
}
