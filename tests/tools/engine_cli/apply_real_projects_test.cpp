// The apply subcommand on each newer/older pair of real FMOD Studio projects, the older one dated
// as a modder's copy with a few edits (skipped when the projects are absent): the copy apply
// succeeds, loses no event of the new project, and every event it leaves with a reference to a
// missing object is one the plan had already reported.

#include "engine_cli/engine_cli.h"

#include "common/dated_real_pair.h"
#include "common/test_support.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;

struct RealPair {
  const char* newer;
  const char* older;
};

void PrintTo(const RealPair& pair, std::ostream* os) {
  *os << pair.newer << " <- " << pair.older;
}

class RealApply : public ::testing::TestWithParam<RealPair> {};

TEST_P(RealApply, CopyApplySucceedsAndItsValidationFindsNothingThePlanDidNotReport) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const RealPair& pair = GetParam();
  testing::TempDir dir;
  const fs::path newer = testing::real_fixtures_root() / pair.newer;
  testing::DatedEditOptions options;
  options.newerProject = newer;
  const testing::DatedRealProject older =
      testing::make_dated_real_project(dir.path(), pair.older, options);
  ASSERT_FALSE(older.editedEventFiles.empty());

  std::ostringstream out;
  std::ostringstream err;
  std::atomic<bool> cancel{false};
  const std::vector<std::string> args = {
      "apply",    newer.string(),         older.root.string(), "--mode", "copy",
      "--output", (dir / "out").string(), "--scope",           "changes"};
  const int status = run_engine_cli(args, out, err, cancel);
  ASSERT_EQ(status, EXIT_OK) << err.str();
  const Json result = Json::parse(out.str());
  const Json& validation = result["validation"];
  const Json& summary = result["planSummary"];
  EXPECT_EQ(summary["onlyChanges"], true);
  EXPECT_GT(summary["operations"].get<std::uint64_t>(), 0u);

  // The edited events are what the apply transplants.
  std::set<std::string> edited;
  for (const fs::path& file : older.editedEventFiles)
    edited.insert(file.generic_string());
  std::set<std::string> transplanted;
  for (const Json& operation : result["operationSamples"]) {
    if (operation["operationKind"] == "event_xml") {
      transplanted.insert(operation["sourceRelativePath"].get<std::string>());
    }
  }
  EXPECT_EQ(transplanted, edited);
  EXPECT_EQ(validation["transplantedEventCount"], edited.size());

  EXPECT_EQ(validation["missingEventPaths"], Json::array());
  // The plan reports every event whose references it could not satisfy in its left-behind list.
  std::set<std::string> reported;
  for (const Json& item : result["leftBehind"])
    reported.insert(item["name"].get<std::string>());
  for (const Json& path : validation["transplantedEventsWithMissingReferences"]) {
    EXPECT_TRUE(reported.contains(path.get<std::string>())) << path;
  }
  EXPECT_EQ(validation["transplantedEventsExactMatch"], validation["transplantedEventCount"]);
  EXPECT_TRUE(fs::is_regular_file(result["manifestPath"].get<std::string>()));

  std::cout << "[ apply    ] " << pair.newer << " <- " << pair.older << ": operations "
            << summary["operations"] << ", transplanted " << validation["transplantedEventCount"]
            << ", added " << validation["addedEventPaths"].size() << " + user "
            << validation["addedUserEventPaths"].size() << ", with missing references "
            << validation["transplantedEventsWithMissingReferences"].size() << ", left behind "
            << result["leftBehind"].size() << '\n';
}

INSTANTIATE_TEST_SUITE_P(EngineCli, RealApply,
                         ::testing::Values(RealPair{"pt-recreation-2026", "pt-recreation-2023"},
                                           RealPair{"subnautica-mod-2024", "subnautica-mod-2023"}),
                         [](const auto& info) {
                           std::string name = info.param.newer;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace tolvaric::engine_cli
