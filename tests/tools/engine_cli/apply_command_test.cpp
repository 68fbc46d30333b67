// The apply subcommand on a generated scenario pair: the request it builds from its command line,
// the result it prints and the messages of what it refuses.

#include "engine_cli/engine_cli.h"

#include "tools/engine_cli/cli_run.h"

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tolvaric::engine_cli {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (auto it = object.begin(); it != object.end(); ++it)
    keys.push_back(it.key());
  return keys;
}

// The apply records among the progress lines on standard error.
std::vector<Json> apply_records(const std::string& err) {
  std::vector<Json> records;
  std::istringstream stream(err);
  for (std::string line; std::getline(stream, line);) {
    if (!line.starts_with("{")) continue;
    Json record = Json::parse(line);
    if (record.value("workflow", "") == "apply") records.push_back(std::move(record));
  }
  return records;
}

class ApplyCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testing::TempDir();
    auto pair = fixturegen::make_scenario_pair(dir_->path() / "pair", 7);
    ASSERT_TRUE(pair.has_value()) << pair.error();
    target_ = pair->target.root.string();
    donor_ = pair->donor.root.string();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  // A fresh copy of the new project, for applies that change it.
  static std::string fresh_target(const std::string& name) {
    const fs::path copy = dir_->path() / name;
    fs::copy(target_, copy, fs::copy_options::recursive);
    return copy.string();
  }

  static testing::TempDir* dir_;
  static std::string target_;
  static std::string donor_;
};

testing::TempDir* ApplyCommand::dir_ = nullptr;
std::string ApplyCommand::target_;
std::string ApplyCommand::donor_;

TEST_F(ApplyCommand, CopyModePrintsTheResultOfACopyInTheOutputFolder) {
  const fs::path output = dir_->path() / "copy-out";
  const CliRun run = run_cli({"apply", target_, donor_, "--mode", "copy", "--output",
                              output.string(), "--scope", "changes"});
  ASSERT_EQ(run.status, EXIT_OK) << run.err;
  const Json result = Json::parse(run.out);
  EXPECT_EQ(keys_of(result), (std::vector<std::string>{"appliedProjectPath", "applyMode",
                                                       "manifestPath", "operationSamples",
                                                       "planSummary", "validation", "leftBehind"}));
  EXPECT_EQ(result["applyMode"], "copy");
  const fs::path applied = result["appliedProjectPath"].get<std::string>();
  EXPECT_EQ(applied.parent_path(), output);
  EXPECT_EQ(result["manifestPath"], (applied / "kwelb-fmod-migration-manifest.json").string());
  EXPECT_TRUE(fs::is_regular_file(result["manifestPath"].get<std::string>()));
  EXPECT_EQ(result["planSummary"]["scope"], "changes");
  EXPECT_EQ(result["planSummary"]["onlyChanges"], true);
  EXPECT_GT(result["planSummary"]["operations"].get<std::uint64_t>(), 0u);

  const std::vector<Json> records = apply_records(run.err);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front()["stageKey"], "target-analysis");
  EXPECT_EQ(records.back()["stageKey"], "validate-output");
  EXPECT_EQ(records.back()["done"], true);
}

TEST_F(ApplyCommand, DirectModePrintsTheBackupFolderAndDefaultsToScopeAggressive) {
  const std::string target = fresh_target("direct-target");
  const CliRun run = run_cli({"apply", target, donor_, "--mode=direct"});
  ASSERT_EQ(run.status, EXIT_OK) << run.err;
  const Json result = Json::parse(run.out);
  EXPECT_EQ(
      keys_of(result),
      (std::vector<std::string>{"appliedProjectPath", "applyMode", "backupRootPath", "manifestPath",
                                "operationSamples", "planSummary", "validation", "leftBehind"}));
  EXPECT_EQ(result["applyMode"], "direct");
  EXPECT_EQ(result["appliedProjectPath"], target);
  EXPECT_EQ(fs::path(result["backupRootPath"].get<std::string>()).parent_path(),
            fs::path(target) / "kwelb-fmod-migration-backups");
  EXPECT_EQ(result["planSummary"]["scope"], "aggressive");
}

TEST_F(ApplyCommand, AnApplyCarriesOutThePlanThatPlanShowsInEveryScope) {
  for (const char* scope : {"changes", "audio_table", "aggressive"}) {
    SCOPED_TRACE(scope);
    const CliRun plan = run_cli({"plan", target_, donor_, "--scope", scope});
    ASSERT_EQ(plan.status, EXIT_OK) << plan.err;
    const Json shown = Json::parse(plan.out);
    if (shown["summary"]["operations"] == 0) continue;  // nothing an apply could carry out
    const fs::path output = dir_->path() / (std::string("same-plan-") + scope);
    const CliRun apply = run_cli({"apply", target_, donor_, "--mode", "copy", "--output",
                                  output.string(), "--scope", scope});
    ASSERT_EQ(apply.status, EXIT_OK) << apply.err;
    const Json result = Json::parse(apply.out);
    EXPECT_EQ(result["planSummary"], shown["summary"]);
    EXPECT_EQ(result["operationSamples"], shown["operationSamples"]);
    EXPECT_EQ(result["leftBehind"], shown["leftBehind"]);
    // The manifest lists each planned destination that the apply wrote, and only those.
    std::set<std::string> planned;
    for (const Json& operation : shown["operations"])
      planned.insert(operation["destinationRelativePath"].get<std::string>());
    const Json manifest =
        Json::parse(testing::read_file(result["manifestPath"].get<std::string>()));
    const std::uint64_t identical = manifest["validation"]["identicalFilesSkipped"];
    EXPECT_EQ(manifest["copiedFiles"].size() + identical, planned.size());
    for (const Json& copied : manifest["copiedFiles"])
      EXPECT_TRUE(planned.contains(copied["destinationRelativePath"].get<std::string>()));
  }
}

TEST_F(ApplyCommand, InterruptDuringTheWritesOfADirectApplyIsRefusedWithAWord) {
  const std::string target = fresh_target("interrupted-direct");
  std::ostringstream out;
  // Standard error that presses Ctrl-C once the first planned file was written.
  std::atomic<bool> cancel{false};
  class Interrupter : public std::stringbuf {
   public:
    explicit Interrupter(std::atomic<bool>& flag) : flag_(flag) {}

   protected:
    int sync() override {
      const std::string_view text = view();
      const std::size_t from = checked_ > 64 ? checked_ - 64 : 0;
      if (text.find(R"("stageKey":"apply-files",)", from) != std::string::npos) flag_ = true;
      checked_ = text.size();
      return 0;
    }

   private:
    std::atomic<bool>& flag_;
    std::size_t checked_ = 0;
  } buffer(cancel);
  std::ostream err(&buffer);
  const int status = run_engine_cli(
      std::vector<std::string>{"apply", target, donor_, "--mode", "direct", "--scope", "changes"},
      out, err, cancel);
  const std::string text = buffer.str();
  ASSERT_EQ(status, EXIT_OK) << text;
  EXPECT_TRUE(cancel.load());
  const std::string note =
      "tolvaric-engine apply: interrupted, but the direct apply is already "
      "writing into the project and is finishing its writes";
  const std::size_t at = text.find(note);
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.find(note, at + 1), std::string::npos);  // said once
  EXPECT_EQ(Json::parse(out.str())["applyMode"], "direct");
}

TEST_F(ApplyCommand, NothingToApplyLeavesNoOutputFolderOfItsOwn) {
  const fs::path selection = dir_->path() / "nothing.json";
  testing::write_file(
      selection,
      R"({"mode":"event_folders","eventPathPrefixes":["nowhere"],"leaveOut":["objects"]})");
  const fs::path output = dir_->path() / "made-for-nothing" / "out";
  const CliRun run = run_cli({"apply", target_, donor_, "--mode", "copy", "--output",
                              output.string(), "--selection", selection.string()});
  EXPECT_EQ(run.status, EXIT_ENGINE_FAILURE);
  EXPECT_NE(run.err.find("Nenhuma operacao de migracao foi encontrada para aplicar."),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_->path() / "made-for-nothing"));
}

TEST_F(ApplyCommand, SelectionFileReachesThePlan) {
  // A selection of a folder no event lies in, leaving out the user's own objects (which the
  // donor's file dates would bring in every scope), leaves nothing to apply.
  const fs::path selection = dir_->path() / "selection.json";
  testing::write_file(
      selection,
      R"({"mode":"event_folders","eventPathPrefixes":["nothing-here"],"leaveOut":["objects"]})");
  const fs::path output = dir_->path() / "selection-out";
  const CliRun run =
      run_cli({"apply", target_, donor_, "--mode", "copy", "--output", output.string(), "--scope",
               "aggressive", "--selection", selection.string()});
  EXPECT_EQ(run.status, EXIT_ENGINE_FAILURE);
  EXPECT_NE(run.err.find("Nenhuma operacao de migracao foi encontrada para aplicar."),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(run.out.empty());
}

TEST_F(ApplyCommand, RefusalsAndTheirExitStatus) {
  const std::string output = (dir_->path() / "refused-out").string();
  const std::string missing_selection = (dir_->path() / "none.json").string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool cancelled;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"mode left out",
       {"apply", target_, donor_, "--output", output},
       false,
       EXIT_USAGE,
       "option --mode is required"},
      {"mode in another case",
       {"apply", target_, donor_, "--mode", "Direct"},
       false,
       EXIT_USAGE,
       "option --mode must be copy|direct"},
      {"one project only",
       {"apply", target_, "--mode", "copy"},
       false,
       EXIT_USAGE,
       "expected 2 argument(s), got 1"},
      {"copy without an output folder",
       {"apply", target_, donor_, "--mode", "copy"},
       false,
       EXIT_ENGINE_FAILURE,
       "Pasta de saida obrigatoria."},
      {"output inside the new project",
       {"apply", target_, donor_, "--mode", "copy", "--output", target_ + "/out"},
       false,
       EXIT_ENGINE_FAILURE,
       "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo."},
      {"same project twice",
       {"apply", target_, target_, "--mode", "direct"},
       false,
       EXIT_ENGINE_FAILURE,
       "Projeto novo e projeto antigo precisam ser pastas diferentes."},
      {"selection file missing",
       {"apply", target_, donor_, "--mode", "copy", "--output", output, "--selection",
        missing_selection},
       false,
       EXIT_ENGINE_FAILURE,
       missing_selection + ": "},
      {"interrupted",
       {"apply", target_, donor_, "--mode", "copy", "--output", output},
       true,
       EXIT_ENGINE_FAILURE,
       "FMOD_CANCELLED"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun run = run_cli(c.args, c.cancelled);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
  }
  // Nothing was copied by any of them.
  EXPECT_TRUE(!fs::exists(output) || fs::is_empty(output));
}

}  // namespace
}  // namespace tolvaric::engine_cli
