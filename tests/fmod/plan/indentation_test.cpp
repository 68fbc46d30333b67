// Projects saved with another indentation than tabs: the lines a transplant puts in follow the
// file's own indentation, so a plan over byte-identical event files plans no rewrite of them.

#include "fmod/plan/build_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/mod/cancellation.h"
#include "fmod/plan_records/plan_records.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using tolvaric::testing::read_file;
using tolvaric::testing::TempDir;

struct IndentCase {
  const char* label;
  std::string indent;
};

struct PlannedPair {
  MigrationPlan plan;
  fs::path target;
  fs::path donor;
  // Common events whose event files are byte-identical in both projects (CRLF files left out:
  // the lines a transplant renders end with a line feed alone).
  std::vector<std::string> identical_event_files;
};

PlannedPair plan_generated_pair(const fs::path& folder, const std::string& indent) {
  fixturegen::ScenarioOptions options;
  options.indent = indent;
  auto pair = fixturegen::make_scenario_pair(folder, 7, options);
  EXPECT_TRUE(pair.has_value()) << pair.error();
  PlannedPair planned;
  planned.target = pair->target.root;
  planned.donor = pair->donor.root;
  const CancelFlag cancel;
  auto target = read_project_inventory(planned.target.string(), "target", {}, {}, cancel);
  auto donor =
      read_project_inventory(planned.donor.string(), "donor", {}, {.collectDates = true}, cancel);
  EXPECT_TRUE(target.has_value()) << target.error();
  EXPECT_TRUE(donor.has_value()) << donor.error();
  auto plan = build_migration_plan(*target, *donor, std::nullopt, "aggressive", {}, cancel);
  EXPECT_TRUE(plan.has_value()) << plan.error();
  planned.plan = std::move(*plan);
  for (const auto& [path, record] : target->events) {
    const auto in_donor = donor->events.find(path);
    if (in_donor == donor->events.end()) continue;
    const std::string bytes = read_file(planned.target / record.file);
    if (bytes.find('\r') == std::string::npos &&
        bytes == read_file(planned.donor / in_donor->second.file)) {
      planned.identical_event_files.push_back(record.file);
    }
  }
  return planned;
}

TEST(IndentedProjects, PlanRewritesNoByteIdenticalEventFile) {
  const IndentCase cases[] = {
      {"tabs", "\t"},
      {"four spaces", "    "},
      {"two spaces", "  "},
  };
  std::map<std::string, PlanSummary> summaries;
  for (const IndentCase& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const PlannedPair planned = plan_generated_pair(dir.path() / "pair", c.indent);
    ASSERT_FALSE(planned.identical_event_files.empty());
    // The generated files really use the indentation asked for.
    const std::string sample = read_file(planned.target / planned.identical_event_files.front());
    EXPECT_NE(sample.find("\n" + c.indent + "<object"), std::string::npos);

    const std::set<std::string> identical(planned.identical_event_files.begin(),
                                          planned.identical_event_files.end());
    for (const PlanOperation& op : planned.plan.operations) {
      if (op.operationKind != OperationKind::EventXml) continue;
      EXPECT_FALSE(identical.contains(op.destinationRelativePath))
          << op.destinationRelativePath << " is byte-identical and still planned";
    }
    summaries[c.label] = planned.plan.summary;
  }
  // The indentation changes nothing in what is planned.
  for (const auto& [label, summary] : summaries) {
    SCOPED_TRACE(label);
    EXPECT_EQ(summary.eventXmlOperations, summaries.at("tabs").eventXmlOperations);
    EXPECT_EQ(summary.skippedUnchanged, summaries.at("tabs").skippedUnchanged);
    EXPECT_EQ(summary.operations, summaries.at("tabs").operations);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
