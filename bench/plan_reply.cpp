// What the page's plan reply costs: the plan of a generated game-scale pair turned into the
// fmod_create_plan envelope text, next to the plan's own build time in the same run, with the peak
// memory each one adds. The goal we track: the reply costs under a tenth of the plan.
//
// usage: bench_plan_reply [--scale 1] [--runs 5] [--workdir DIR] [--changed 2000]

#include "fmod/plan/build_plan.h"
#include "fmod/plan_records/plan_records.h"
#include "lib/envelope.h"
#include "plan_bench_support.h"
#include "support/json.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tolvaric::Json;
using tolvaric::bench::analyse;
using tolvaric::bench::Clock;
using tolvaric::bench::median;
using tolvaric::bench::seconds_since;
namespace engine = tolvaric::fmod;

// Heap bytes in use and their peak, counted by the program's own operator new: resident-set
// figures cannot tell the reply's memory from the plan's freed memory that the allocator keeps.
namespace heap {
std::atomic<std::int64_t> in_use{0};
std::atomic<std::int64_t> peak{0};
void add(std::size_t bytes) {
  std::int64_t now = in_use += static_cast<std::int64_t>(bytes);
  std::int64_t seen = peak.load();
  while (now > seen && !peak.compare_exchange_weak(seen, now)) {
  }
}
// The peak above the bytes in use now, in KiB, from here on.
std::int64_t start() {
  std::int64_t now = in_use.load();
  peak.store(now);
  return now;
}
std::int64_t added_kib(std::int64_t since) {
  return (peak.load() - since) / 1024;
}
}  // namespace heap

void* operator new(std::size_t bytes) {
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (!block) throw std::bad_alloc();
  heap::add(malloc_usable_size(block));
  return block;
}
void operator delete(void* block) noexcept {
  if (!block) return;
  heap::in_use -= static_cast<std::int64_t>(malloc_usable_size(block));
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}

namespace {

std::string plan_reply(const std::shared_ptr<const engine::MigrationPlan>& plan) {
  std::expected<std::shared_ptr<const engine::MigrationPlan>, std::string> done = plan;
  return tolvaric::success_envelope<std::shared_ptr<const engine::MigrationPlan>>(
      "plan", done, tolvaric::PLAN_FALLBACK, [](const auto& stored) {
        return engine::plan_reply_text(*stored, tolvaric::InvalidUtf8::Throw);
      });
}

}  // namespace

constexpr const char* USAGE =
    "usage: bench_plan_reply [--scale 1] [--runs 5] [--workdir DIR] [--changed 2000]\n";

// An exception ends the program through std::terminate, which names it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
  if (argc % 2 == 0) {
    std::cerr << USAGE;
    return 2;
  }
  double scale = 1;
  int runs = 5;
  std::size_t changed = 2000;
  fs::path workdir = fs::temp_directory_path() / "tolvaric-bench-plan-reply";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--scale") {
      scale = std::stod(value);
    } else if (name == "--runs") {
      runs = std::max(1, std::atoi(value.c_str()));
    } else if (name == "--workdir") {
      workdir = value;
    } else if (name == "--changed") {
      changed = static_cast<std::size_t>(std::atol(value.c_str()));
    } else {
      std::cerr << USAGE;
      return 2;
    }
  }
  const auto pair = tolvaric::bench::prepare_generated_pair(workdir, scale, changed);
  const fs::path& target = pair.target;
  const fs::path& donor = pair.donor;

  double unused = 0;
  const engine::ProjectInventory target_inventory = analyse(target, "target", unused);
  const engine::ProjectInventory donor_inventory = analyse(donor, "donor", unused);

  Json report = Json::object();
  report["events"] = target_inventory.summary.eventCount;
  for (const char* scope : {"changes", "aggressive"}) {
    std::vector<double> plan_seconds;
    std::vector<double> reply_seconds;
    std::int64_t plan_peak = 0;
    std::int64_t reply_peak = 0;
    std::size_t reply_bytes = 0;
    std::uint64_t operations = 0;
    for (int i = 0; i <= runs; ++i) {  // the first round warms up and is not counted
      const std::atomic<bool> cancel{false};
      std::int64_t before = heap::start();
      Clock::time_point start = Clock::now();
      auto built = engine::build_migration_plan(target_inventory, donor_inventory, std::nullopt,
                                                std::string(scope), {}, cancel);
      const double plan_time = seconds_since(start);
      const std::int64_t plan_added = heap::added_kib(before);
      if (!built) {
        std::cerr << "plan failed: " << built.error() << '\n';
        return 1;
      }
      operations = built->summary.operations;
      auto plan = std::make_shared<const engine::MigrationPlan>(std::move(*built));

      before = heap::start();
      start = Clock::now();
      std::string text = plan_reply(plan);
      const double reply_time = seconds_since(start);
      const std::int64_t reply_added = heap::added_kib(before);
      if (!text.starts_with(R"({"success":true,"plan":)")) {
        std::cerr << "the reply is not a success envelope\n";
        return 1;
      }
      reply_bytes = text.size();
      if (i == 0) continue;
      plan_seconds.push_back(plan_time);
      reply_seconds.push_back(reply_time);
      plan_peak = std::max(plan_peak, plan_added);
      reply_peak = std::max(reply_peak, reply_added);
    }
    Json entry = Json::object();
    entry["operations"] = operations;
    entry["planSeconds"] = median(plan_seconds);
    entry["replySeconds"] = median(reply_seconds);
    entry["replyToPlanRatio"] = median(reply_seconds) / median(plan_seconds);
    entry["replyBytes"] = reply_bytes;
    entry["planPeakHeapKiB"] = plan_peak;
    entry["replyPeakHeapKiB"] = reply_peak;
    entry["replyToPlanPeakHeapRatio"] =
        plan_peak > 0 ? static_cast<double>(reply_peak) / static_cast<double>(plan_peak) : 0.0;
    report[scope] = entry;
  }
  std::cout << report.dump(2) << '\n';
  return 0;
}
