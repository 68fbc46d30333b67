// Whole applies with the plan builder on a generated scenario pair: the copy folder and its
// manifest, a direct apply with its backups and manifest, a failure after the commit point, and
// the reuse of a cached plan. The manifests are compared with golden files, with this run's
// folders and time stamps masked; TOLVARIC_UPDATE_GOLDEN=1 rewrites the golden files instead
// (review the difference before committing it).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <set>

#include "apply_fixture.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/manifest.h"
#include "fmod/apply/output_folders.h"
#include "fmod/plan/build_plan.h"
#include "fmod/plan/plan_order.h"
#include "fmod/plan/plan_time.h"
#include "support/json.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr std::uint64_t SEED = 7;
const std::string STAMP_PATTERN = R"(\d{4}-\d{2}-\d{2}T\d{2}-\d{2}-\d{2}-\d{3}Z)";

fs::path golden_path(const std::string& name) {
  return fs::path(TOLVARIC_SOURCE_DIR) / "tests/fmod/apply/golden" / name;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

// What differs from run to run: the temporary folder, the stamps in names and the clock times.
std::string masked(const std::string& text, const fs::path& folder) {
  std::string out = replace_all(text, folder.string(), "<folder>");
  out = std::regex_replace(out, std::regex(STAMP_PATTERN), "<stamp>");
  return std::regex_replace(out, std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)"),
                            "<time>");
}

void expect_golden(const std::string& text, const std::string& name) {
  const char* update = std::getenv("TOLVARIC_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    write_file(golden_path(name), text);
    GTEST_SKIP() << "rewrote " << golden_path(name);
  }
  ASSERT_TRUE(fs::exists(golden_path(name)))
      << golden_path(name) << " is missing; run with TOLVARIC_UPDATE_GOLDEN=1";
  EXPECT_EQ(text, read_file(golden_path(name)))
      << "the manifest differs from " << golden_path(name)
      << "; if the change is intended, rerun with TOLVARIC_UPDATE_GOLDEN=1 and review it";
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

class ScenarioApply : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pair = fixturegen::make_scenario_pair(dir_ / "pair", SEED);
    ASSERT_TRUE(pair.has_value()) << pair.error();
    pair_ = std::move(*pair);
    target_ = pair_.target.root;
    donor_ = pair_.donor.root;
  }

  ApplyRequest request(const std::string& mode) const {
    ApplyRequest r;
    r.applyMode = parse_apply_mode(mode);
    r.targetProjectPath = target_.string();
    r.donorProjectPath = donor_.string();
    r.outputRootPath = (dir_ / "out").string();
    r.scope = "changes";
    return r;
  }

  // The plan builder, then `after_plan` on its plan before the apply goes on with it.
  std::expected<ApplyResult, std::string> apply_with(
      const ApplyRequest& r, const std::function<void(const MigrationPlan&)>& after_plan) {
    const MigrationPlanner planner =
        [&](const ProjectInventory& target, const ProjectInventory& donor,
            const std::optional<EventSelection>& selection, const std::optional<std::string>& scope,
            const ProgressCallback& progress,
            const CancelFlag& cancel) -> std::expected<MigrationPlan, std::string> {
      auto plan = build_migration_plan(target, donor, selection, scope, progress, cancel);
      if (plan) after_plan(*plan);
      return plan;
    };
    return apply_migration_with_planner(r, nullptr, log_.callback(), job_, planner);
  }

  static Json manifest_of(const ApplyResult& result) {
    return Json::parse(read_file(result.manifestPath));
  }

  TempDir dir_;
  fixturegen::ScenarioPair pair_;
  fs::path target_;
  fs::path donor_;
  JobCancellation job_;
  ProgressLog log_;
};

TEST_F(ScenarioApply, CopyApplyWritesAStampedCopyAndItsManifestAndTouchesNeitherProject) {
  const std::uint64_t target_before = tree_checksum(target_);
  const std::uint64_t donor_before = tree_checksum(donor_);
  const auto target_files = tree_snapshot(target_);

  const auto result = apply_migration(request("copy"), nullptr, log_.callback(), job_);
  ASSERT_TRUE(result.has_value()) << result.error();

  const fs::path copy = result->appliedProjectPath;
  EXPECT_EQ(copy.parent_path(), dir_ / "out");
  EXPECT_TRUE(std::regex_match(copy.filename().string(),
                               std::regex("kwelb-fmod-migration-" + STAMP_PATTERN)))
      << copy;
  EXPECT_EQ(result->applyMode, ApplyMode::Copy);
  EXPECT_EQ(result->manifestPath, (copy / "kwelb-fmod-migration-manifest.json").string());
  EXPECT_FALSE(apply_result_json(*result).contains("backupRootPath"));

  const Json manifest = manifest_of(*result);
  EXPECT_FALSE(manifest.contains("backupRootPath"));
  EXPECT_EQ(manifest["reusedAnalysis"], false);
  EXPECT_EQ(manifest["appliedProjectPath"], copy.string());
  EXPECT_EQ(manifest["targetProjectPath"], target_.string());
  EXPECT_EQ(manifest["donorProjectPath"], donor_.string());
  EXPECT_EQ(manifest["validation"], migration_validation_json(result->validation));
  ASSERT_THAT(manifest["copiedFiles"], Not(IsEmpty()));

  // The copy is the new project, except for what the apply wrote and the manifest.
  std::set<std::string> written;
  for (const Json& record : manifest["copiedFiles"]) {
    EXPECT_EQ(keys_of(record), (std::vector<std::string>{"destinationRelativePath", "operationId",
                                                         "sourceRelativePath"}));
    written.insert(record["destinationRelativePath"].get<std::string>());
  }
  auto copied = tree_snapshot(copy);
  for (const auto& [path, bytes] : target_files) {
    if (written.contains(path)) continue;
    ASSERT_TRUE(copied.contains(path)) << path;
    EXPECT_EQ(copied.at(path), bytes) << path;
  }
  for (const auto& [path, bytes] : copied) {
    EXPECT_TRUE(target_files.contains(path) || written.contains(path) ||
                path == "kwelb-fmod-migration-manifest.json" || path.ends_with("/"))
        << path;
  }

  // The apply wrote exactly what the transplant gives for every event it rewrote.
  const MigrationValidation& v = result->validation;
  EXPECT_GT(v.transplantedEventCount, 0u);
  EXPECT_THAT(v.transplantedEventsDifferentFromExpectedXml, IsEmpty());
  EXPECT_EQ(v.transplantedEventsExactMatch, v.transplantedEventCount);
  EXPECT_EQ(v.targetEventCount, pair_.target.event_paths.size());

  EXPECT_EQ(tree_checksum(target_), target_before);
  EXPECT_EQ(tree_checksum(donor_), donor_before);
  expect_golden(masked(read_file(result->manifestPath), dir_.path()), "copy_manifest.json");
}

// The result view shows three event counts that a user reads side by side; each counts its own
// events. On this pair the user changed common events, created one event, and one transplanted
// event ("nested_parent") needs its nested child, which the new project no longer has:
// - the came line (event XML operations plus created events) counts the rewritten common events
//   and the created event, not the nested child;
// - the validation counts the rewritten common events only;
// - the FMOD Studio check opens every event file the apply wrote: the rewritten common events,
//   the created event and the nested child, each once.
TEST_F(ScenarioApply, TheResultsThreeEventCountsEachCountTheirOwnEvents) {
  MigrationPlan plan;
  const auto result = apply_with(request("copy"), [&](const MigrationPlan& p) { plan = p; });
  ASSERT_TRUE(result.has_value()) << result.error();
  const std::string created = pair_.cases.at("donor_only_created_by_user");
  const std::string nested = pair_.cases.at("nested_child_removed_by_game");
  const std::string parent = pair_.cases.at("nested_parent");

  std::set<std::string> rewritten;
  for (const PlanOperation& operation : plan.operations) {
    if (operation.operationKind == OperationKind::EventXml)
      rewritten.insert(operation.eventPaths.begin(), operation.eventPaths.end());
  }
  ASSERT_TRUE(rewritten.contains(parent));
  EXPECT_FALSE(rewritten.contains(created));
  EXPECT_FALSE(rewritten.contains(nested));

  const PlanSummary& summary = result->planSummary;
  EXPECT_EQ(summary.eventXmlOperations, rewritten.size());
  EXPECT_EQ(summary.createdEvents, 1u);
  EXPECT_EQ(result->validation.transplantedEventCount, rewritten.size());
  EXPECT_EQ(result->validation.addedUserEventPaths, (std::vector<std::string>{nested, created}));

  std::vector<std::string> expected_ids;
  for (const std::string& path : rewritten)
    expected_ids.push_back(pair_.target.event_id_by_path.at(path));
  expected_ids.push_back(pair_.donor.event_id_by_path.at(created));
  expected_ids.push_back(pair_.donor.event_id_by_path.at(nested));
  auto checked_ids = read_manifest_event_guids(result->manifestPath);
  ASSERT_TRUE(checked_ids.has_value()) << checked_ids.error();
  std::sort(expected_ids.begin(), expected_ids.end());
  std::sort(checked_ids->begin(), checked_ids->end());
  EXPECT_EQ(*checked_ids, expected_ids);
  EXPECT_EQ(checked_ids->size(), summary.eventXmlOperations + summary.createdEvents + 1);
}

TEST_F(ScenarioApply, CopyApplyWhoseStampedNameIsTakenCountsOnFromTwo) {
  // Right after the plan, every name the stamp could give in the next two seconds is taken (one
  // as a file), so the apply must pick the name followed by "-2".
  std::vector<fs::path> taken;
  const auto result = apply_with(request("copy"), [&](const MigrationPlan&) {
    const auto now = PlanClock::now();
    for (int ms = 0; ms < 2000; ++ms) {
      const fs::path name = dir_ / "out" /
                            (std::string(MIGRATION_OUTPUT_PREFIX) +
                             file_safe_timestamp(now + std::chrono::milliseconds(ms)));
      if (ms % 2 == 0) {
        fs::create_directories(name);
      } else {
        write_file(name, "not a folder");
      }
      taken.push_back(name);
    }
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  const fs::path copy = result->appliedProjectPath;
  ASSERT_TRUE(copy.string().ends_with("-2")) << copy;
  const fs::path base = copy.string().substr(0, copy.string().size() - 2);
  EXPECT_THAT(taken, ::testing::Contains(base));
  EXPECT_EQ(result->manifestPath, (copy / "kwelb-fmod-migration-manifest.json").string());
  // The names that were taken are as they were.
  for (const fs::path& name : taken) {
    ASSERT_TRUE(fs::is_regular_file(name) ? read_file(name) == "not a folder" : fs::is_empty(name))
        << name;
  }
}

TEST_F(ScenarioApply, DirectApplyBacksUpWhatItOverwritesAndWritesAStampedManifest) {
  const auto before = tree_snapshot(target_);
  const std::uint64_t donor_before = tree_checksum(donor_);

  const auto result = apply_migration(request("direct"), nullptr, log_.callback(), job_);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->applyMode, ApplyMode::Direct);
  EXPECT_EQ(result->appliedProjectPath, target_.string());
  ASSERT_TRUE(result->backupRootPath.has_value());
  const fs::path backups = *result->backupRootPath;
  EXPECT_EQ(backups.parent_path(), target_ / "kwelb-fmod-migration-backups");
  const std::string stamp = backups.filename().string();
  EXPECT_TRUE(std::regex_match(stamp, std::regex(STAMP_PATTERN))) << stamp;
  EXPECT_EQ(result->manifestPath,
            (target_ / ("kwelb-fmod-migration-manifest-" + stamp + ".json")).string());

  const Json manifest = manifest_of(*result);
  EXPECT_EQ(manifest["backupRootPath"], backups.string());
  EXPECT_EQ(manifest["applyMode"], "direct");
  std::size_t backed_up = 0;
  std::set<std::string> written;
  for (const Json& record : manifest["copiedFiles"]) {
    const std::string destination = record["destinationRelativePath"];
    written.insert(destination);
    SCOPED_TRACE(destination);
    if (record.contains("backupRelativePath")) {
      // The backup holds the file as it was, at the same relative path.
      EXPECT_EQ(record["backupRelativePath"], destination);
      ASSERT_TRUE(before.contains(destination));
      EXPECT_EQ(read_file(backups / destination), before.at(destination));
      ++backed_up;
    } else {
      EXPECT_FALSE(before.contains(destination));
    }
  }
  EXPECT_GT(backed_up, 0u);
  // Nothing else in the project changed.
  auto after = tree_snapshot(target_);
  for (const auto& [path, bytes] : before) {
    if (written.contains(path)) continue;
    ASSERT_TRUE(after.contains(path)) << path;
    EXPECT_EQ(after.at(path), bytes) << path;
  }
  EXPECT_EQ(result->validation.transplantedEventsExactMatch,
            result->validation.transplantedEventCount);
  EXPECT_EQ(tree_checksum(donor_), donor_before);
  expect_golden(masked(read_file(result->manifestPath), dir_.path()), "direct_manifest.json");
}

TEST_F(ScenarioApply, DirectApplyFailingAfterItsCommitLeavesTheProjectAsItWas) {
  // Once planned, the destination of the last operation in apply order is made unwritable: a
  // folder with a file in it stands where the file should go. By then the apply has committed
  // and rewritten, created and backed up files.
  std::map<std::string, std::string> before;
  std::string blocked;
  const auto result = apply_with(request("direct"), [&](const MigrationPlan& plan) {
    ASSERT_GE(plan.operations.size(), 2u);
    const PlanOperation& last = *apply_operation_order(plan.operations).back();
    blocked = last.destinationRelativePath;
    fs::remove(target_ / blocked);
    write_file(target_ / blocked / "in-the-way.txt", "in the way");
    before = tree_snapshot(target_);
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), ::testing::HasSubstr(blocked));
  EXPECT_TRUE(job_.committed);

  auto after = tree_snapshot(target_);
  std::size_t backups = 0;
  std::erase_if(after, [&](const auto& entry) {
    const bool backup = entry.first.starts_with("kwelb-fmod-migration-backups");
    backups += backup && !entry.first.ends_with("/");
    return backup;
  });
  EXPECT_EQ(after, before);
  EXPECT_GT(backups, 0u);  // the backups stay
  for (const auto& [path, bytes] : after) {
    EXPECT_FALSE(path.starts_with("kwelb-fmod-migration-manifest")) << path;
  }
}

TEST_F(ScenarioApply, CachedPlanIsReusedUntilAPlannedSourceGrowsByOneByte) {
  CancelFlag cancel{false};
  auto target = read_project_inventory(target_.string(), "target", nullptr, {}, cancel);
  ASSERT_TRUE(target.has_value()) << target.error();
  auto donor =
      read_project_inventory(donor_.string(), "donor", nullptr, {.collectDates = true}, cancel);
  ASSERT_TRUE(donor.has_value()) << donor.error();
  auto plan = build_migration_plan(*target, *donor, std::nullopt, "changes", nullptr, cancel);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  ASSERT_THAT(plan->operations, Not(IsEmpty()));
  auto cached = std::make_shared<PlanCacheEntry>();
  cached->target = std::make_shared<const ProjectInventory>(std::move(*target));
  cached->donor = std::make_shared<const ProjectInventory>(std::move(*donor));
  cached->plan = std::make_shared<const MigrationPlan>(std::move(*plan));

  auto analysed_labels = [](const ProgressLog& log) {
    std::set<std::string> labels;
    for (const Progress& p : log.workflow("analysis"))
      labels.insert(p.label.value_or(""));
    return labels;
  };

  const auto reused = apply_migration(request("copy"), cached, log_.callback(), job_);
  ASSERT_TRUE(reused.has_value()) << reused.error();
  EXPECT_EQ(manifest_of(*reused)["reusedAnalysis"], true);
  EXPECT_EQ(analysed_labels(log_), std::set<std::string>{"output"});

  const fs::path source = donor_ / cached->plan->operations.front().sourceRelativePath;
  write_file(source, read_file(source) + "\n");
  ProgressLog second_log;
  JobCancellation second_job;
  const auto planned_again =
      apply_migration(request("copy"), cached, second_log.callback(), second_job);
  ASSERT_TRUE(planned_again.has_value()) << planned_again.error();
  EXPECT_EQ(manifest_of(*planned_again)["reusedAnalysis"], false);
  EXPECT_EQ(analysed_labels(second_log), (std::set<std::string>{"target", "donor", "output"}));
  EXPECT_NE(planned_again->appliedProjectPath, reused->appliedProjectPath);
}

}  // namespace
}  // namespace tolvaric::fmod
