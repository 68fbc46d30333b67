// The tool on the real FMOD Studio projects shared with the team (skipped when they are absent).

#include "engine_cli/engine_cli.h"

#include "tools/engine_cli/cli_run.h"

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
namespace tolvaric::engine_cli::real_projects_tests {
namespace {

Json analyze(const char* name, const char* label) {
  const CliRun run = run_cli({"analyze", real_project(name), "--label", label});
  EXPECT_EQ(run.status, EXIT_OK) << run.err;
  if (run.status != EXIT_OK) return Json::object();
  return Json::parse(run.out);
}

class RealProject : public ::testing::TestWithParam<const char*> {};

TEST_P(RealProject, AnalyzeSucceeds) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  for (const char* label : {"target", "donor"}) {
    const Json payload = analyze(GetParam(), label);
    ASSERT_TRUE(payload.contains("events")) << label;
    EXPECT_EQ(payload["label"], label);
    EXPECT_EQ(payload["summary"]["eventCount"], payload["events"].size());
    EXPECT_GT(payload["events"].size(), 0u);
    EXPECT_EQ(payload.contains("userChanges"),
              std::string(label) == "donor" && !payload["baseline"].is_null());
    for (const auto& [path, event] : payload["events"].items()) {
      EXPECT_EQ(event["path"], path);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EngineCli, RealProject,
                         ::testing::Values("pt-recreation-2023", "pt-recreation-2026",
                                           "subnautica-mod-2023", "subnautica-mod-2024"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

struct Pair {
  const char* target;
  const char* donor;
};

void PrintTo(const Pair& pair, std::ostream* os) {
  *os << pair.target << " vs " << pair.donor;
}

class RealPair : public ::testing::TestWithParam<Pair> {};

TEST_P(RealPair, CompareCountsAgreeWithTheEventPathsOfBothInventories) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const Pair& pair = GetParam();
  const Json target = analyze(pair.target, "target");
  const Json donor = analyze(pair.donor, "donor");
  ASSERT_TRUE(target.contains("events") && donor.contains("events"));

  std::set<std::string> target_paths;
  std::set<std::string> donor_paths;
  for (const auto& [path, event] : target["events"].items())
    target_paths.insert(path);
  for (const auto& [path, event] : donor["events"].items())
    donor_paths.insert(path);
  std::vector<std::string> common;
  std::vector<std::string> target_only;
  std::vector<std::string> donor_only;
  for (const std::string& path : target_paths) {
    (donor_paths.contains(path) ? common : target_only).push_back(path);
  }
  for (const std::string& path : donor_paths) {
    if (!target_paths.contains(path)) donor_only.push_back(path);
  }

  const CliRun run = run_cli({"compare", real_project(pair.target), real_project(pair.donor)});
  ASSERT_EQ(run.status, EXIT_OK) << run.err;
  const Json comparison = Json::parse(run.out);
  const Json& summary = comparison["summary"];
  EXPECT_EQ(summary["targetEvents"], target_paths.size());
  EXPECT_EQ(summary["donorEvents"], donor_paths.size());
  EXPECT_EQ(summary["commonEvents"], common.size());
  EXPECT_EQ(summary["targetOnlyEvents"], target_only.size());
  EXPECT_EQ(summary["donorOnlyEvents"], donor_only.size());

  // The samples are the first paths of each list in byte order, which std::set gives too.
  const std::size_t target_samples = std::min<std::size_t>(target_only.size(), 50);
  ASSERT_EQ(comparison["targetOnlySamples"].size(), target_samples);
  for (std::size_t i = 0; i < target_samples; ++i) {
    EXPECT_EQ(comparison["targetOnlySamples"][i]["path"], target_only[i]);
  }
  const std::size_t donor_samples = std::min<std::size_t>(donor_only.size(), 50);
  ASSERT_EQ(comparison["donorOnlySamples"].size(), donor_samples);
  for (std::size_t i = 0; i < donor_samples; ++i) {
    EXPECT_EQ(comparison["donorOnlySamples"][i]["path"], donor_only[i]);
  }

  std::uint64_t strategies = 0;
  for (const auto& [code, count] : summary["strategyCounts"].items()) {
    strategies += count.get<std::uint64_t>();
  }
  EXPECT_EQ(strategies, common.size());

  std::cout << "[ counts   ] " << pair.target << " vs " << pair.donor << ": target "
            << target_paths.size() << ", donor " << donor_paths.size() << ", common "
            << common.size() << ", target-only " << target_only.size() << ", donor-only "
            << donor_only.size() << ", strategies " << to_compact_json(summary["strategyCounts"])
            << ", risks " << to_compact_json(summary["riskCounts"]) << '\n';
}

INSTANTIATE_TEST_SUITE_P(EngineCli, RealPair,
                         ::testing::Values(Pair{"pt-recreation-2026", "pt-recreation-2023"},
                                           Pair{"subnautica-mod-2024", "subnautica-mod-2023"}),
                         [](const auto& info) {
                           return std::string(info.param.target[0] == 'p' ? "pt_recreation"
                                                                          : "subnautica_mod");
                         });

}  // namespace
}  // namespace tolvaric::engine_cli::real_projects_tests
