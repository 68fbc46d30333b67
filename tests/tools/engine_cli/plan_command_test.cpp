// The plan subcommand on the real FMOD Studio projects (skipped when they are absent).

#include "engine_cli/engine_cli.h"

#include "tools/engine_cli/cli_run.h"

#include "common/dated_real_pair.h"
#include "common/test_support.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::engine_cli::plan_command_tests {
namespace {

struct PlanCase {
  const char* target;
  const char* donor;
  const char* scope;
};

class RealPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RealPlan, PlanSucceedsAndItsReplyIsConsistent) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const PlanCase& c = GetParam();
  const CliRun run =
      run_cli({"plan", real_project(c.target), real_project(c.donor), "--scope", c.scope});
  ASSERT_EQ(run.status, EXIT_OK) << run.err;
  const Json plan = Json::parse(run.out);
  std::vector<std::string> keys;
  for (auto it = plan.begin(); it != plan.end(); ++it)
    keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "createdAt", "donorProjectPath",
                                            "operationSamples", "operations", "skippedSamples",
                                            "summary", "targetProjectPath", "leftBehind"}));
  const Json& summary = plan["summary"];
  const Json& operations = plan["operations"];
  EXPECT_EQ(summary["scope"], c.scope);
  EXPECT_EQ(summary["operations"], operations.size());
  EXPECT_EQ(summary["leftBehind"], plan["leftBehind"].size());
  EXPECT_EQ(plan["operationSamples"].size(), std::min<std::size_t>(operations.size(), 40));
  EXPECT_EQ(plan["skippedSamples"].size(),
            std::min<std::uint64_t>(summary["skippedTotal"].get<std::uint64_t>(), 40));
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    EXPECT_EQ(operations[i]["id"], "op-" + std::to_string(i + 1));
    if (i < 40) {
      EXPECT_EQ(plan["operationSamples"][i], operations[i]);
    }
    bytes += operations[i]["sourceSize"].get<std::uint64_t>();
  }
  EXPECT_EQ(summary["bytesToCopy"], bytes);
  if (std::string(c.scope) == "audio_table") {
    EXPECT_EQ(summary["eventXmlOperations"], 0);
  }
  std::cout << "[ plan     ] " << c.target << " <- " << c.donor << " (" << c.scope
            << "): operations " << summary["operations"] << ", skipped " << summary["skippedTotal"]
            << ", unchanged " << summary["skippedUnchanged"] << ", left behind "
            << summary["leftBehind"] << '\n';
}

INSTANTIATE_TEST_SUITE_P(
    EngineCli, RealPlan,
    ::testing::Values(PlanCase{"pt-recreation-2026", "pt-recreation-2023", "aggressive"},
                      PlanCase{"pt-recreation-2026", "pt-recreation-2023", "audio_table"},
                      PlanCase{"subnautica-mod-2024", "subnautica-mod-2023", "aggressive"},
                      PlanCase{"subnautica-mod-2024", "subnautica-mod-2023", "audio_table"}),
    [](const auto& info) {
      std::string name = std::string(info.param.target) + "_" + info.param.scope;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// The older project of each pair, dated as a modder's copy with a few edited event and object
// files, planned in scope "changes" against the newer one: every edit is either planned or
// reported, and nothing else of the older project is taken for the user's work.
class RealChangesPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(RealChangesPlan, TheUsersEditsArePlannedOrReported) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const PlanCase& c = GetParam();
  testing::TempDir dir;
  const testing::DatedRealProject donor =
      testing::make_dated_real_project(dir.path(), c.donor,
                                       {.eventEdits = 3,
                                        .objectEdits = 2,
                                        .newerProject = testing::real_fixtures_root() / c.target});
  ASSERT_EQ(donor.editedEventFiles.size(), 3u);
  const CliRun run =
      run_cli({"plan", real_project(c.target), donor.root.string(), "--scope", "changes"});
  ASSERT_EQ(run.status, EXIT_OK) << run.err;
  const Json plan = Json::parse(run.out);
  const Json& summary = plan["summary"];
  EXPECT_EQ(summary["scope"], "changes");
  EXPECT_EQ(summary["onlyChanges"], true);

  auto planned = [&](const std::string& relative) {
    for (const Json& op : plan["operations"]) {
      if (op["sourceRelativePath"] == relative) return true;
    }
    for (const Json& item : plan["leftBehind"]) {
      if (item["relativePath"] == relative) return true;
    }
    return false;
  };
  // An edited event the newer project keeps is transplanted onto its file (or reported).
  for (const auto& file : donor.editedEventFiles) {
    EXPECT_TRUE(planned(file.generic_string())) << file;
  }
  for (const auto& file : donor.editedObjectFiles) {
    EXPECT_TRUE(planned(file.generic_string())) << file;
  }
  // Only the edits and what they need: every transplanted event is one of the edited ones.
  std::set<std::string> edited;
  for (const auto& file : donor.editedEventFiles)
    edited.insert(file.generic_string());
  for (const Json& op : plan["operations"]) {
    if (op["operationKind"] == "event_xml") {
      EXPECT_TRUE(edited.contains(op["sourceRelativePath"].get<std::string>()))
          << op["sourceRelativePath"];
    }
  }
  // The three edited events are the only changed events the newer project also has.
  EXPECT_EQ(summary["selectedCommonEvents"], 3);
  std::cout << "[ changes  ] " << c.target << " <- dated " << c.donor << ": operations "
            << summary["operations"] << " (event_xml " << summary["eventXmlOperations"]
            << ", user_object " << summary["userObjectOperations"] << "), skipped "
            << summary["skippedTotal"] << ", unchanged " << summary["skippedUnchanged"]
            << ", left behind " << summary["leftBehind"] << '\n';
  for (const Json& item : plan["leftBehind"]) {
    std::cout << "[ changes  ]   left behind: " << item["kind"] << ' ' << item["reason"] << ' '
              << item["relativePath"] << '\n';
  }
}

INSTANTIATE_TEST_SUITE_P(
    EngineCli, RealChangesPlan,
    ::testing::Values(PlanCase{"pt-recreation-2026", "pt-recreation-2023", "changes"},
                      PlanCase{"subnautica-mod-2024", "subnautica-mod-2023", "changes"}),
    [](const auto& info) {
      std::string name = info.param.target;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

TEST(PlanCommand, ReadsTheSelectionFileAsThePageSendsIt) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  testing::TempDir dir;
  struct Case {
    const char* name;
    const char* json;
    int status;
    const char* mode_or_error;
  };
  const Case cases[] = {
      {"object form", R"({"mode":"event_folders","eventPathPrefixes":["nothing-here"]})", EXIT_OK,
       "event_folders"},
      {"array form", R"([["{no-bank}"], null, null, "banks"])", EXIT_OK, "banks"},
      {"wrong element", R"({"bankIds":[1]})", EXIT_ENGINE_FAILURE,
       "invalid type: integer `1`, expected a string"},
      {"not json", "{", EXIT_ENGINE_FAILURE, "parse error"},
  };
  for (const auto& c : cases) {
    const auto file = dir / (std::string(c.name) + ".json");
    testing::write_file(file, c.json);
    const CliRun run = run_cli({"plan", real_project("subnautica-mod-2024"),
                                real_project("subnautica-mod-2023"), "--selection", file.string()});
    ASSERT_EQ(run.status, c.status) << c.name << ": " << run.err;
    if (c.status == EXIT_OK) {
      const Json plan = Json::parse(run.out);
      EXPECT_EQ(plan["summary"]["eventSelectionMode"], c.mode_or_error) << c.name;
      EXPECT_EQ(plan["summary"]["eventSelectionActive"], true) << c.name;
      EXPECT_EQ(plan["summary"]["selectedCommonEvents"], 0) << c.name;
    } else {
      EXPECT_NE(run.err.find(c.mode_or_error), std::string::npos) << c.name << ": " << run.err;
    }
  }
}

}  // namespace
}  // namespace tolvaric::engine_cli::plan_command_tests
