/*
 * Tests an apply, which carries changes from an old FMOD project into a new one, either in a fresh
 * copy or directly in place, with a planner supplied by the test. The fixture writes a new project
 * pair for each test, builds a plan of three operations over it and counts planner calls, so that
 * 0 calls means a cached plan was reused and 1 means it was made again. Outcomes are judged by the
 * error text, the progress records, the manifest and the trees left on disk. cache() and the
 * planner read plan_ when they are called, so a test changes the plan or the pair before it runs
 * the apply.
 */
#include "fmod/apply/apply_migration.h"
#include "support/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "apply_fixture.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/apply/output_folders.h"
#include "fmod/apply/target_copy.h"
#include "fmod/apply/undo_record.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

class ApplyMigration : public SmallPairTest {
 protected:
  // The base class has to write the pair first, because make_plan reads file sizes from disk.
  void SetUp() override {
    SmallPairTest::SetUp();
    plan_ = make_plan("aggressive");
  }

  // Plans what carries the donor's edit of Shot across: the event file, the metadata of its second
  // audio file and that file's bytes. The event file overwrites one the target has; the second
  // audio file was added to the donor alone, so its two operations create files.
  std::shared_ptr<MigrationPlan> make_plan(const std::string& scope) const {
    const std::string shot = event_file(pair_.shot_id);
    const std::string audio = audio_file_file(pair_.mod_audio_id);
    auto plan =
        plan_of(pair_, {planned(pair_, OperationKind::EventXml, shot, shot, {"Sfx/Shot"}, true),
                        planned(pair_, OperationKind::AudiofileMetadata, audio, audio),
                        planned(pair_, OperationKind::DirectAsset, "Assets/sfx/shot_mod.wav",
                                "Assets/sfx/shot_mod.wav")});
    plan->summary.scope = parse_scope(scope);
    return plan;
  }

  // The "out" folder is only named here, not created, so a test can see whether an apply made it.
  // Direct requests carry it too.
  ApplyRequest request(const std::string& mode = "copy") const {
    ApplyRequest r;
    r.applyMode = parse_apply_mode(mode);
    r.targetProjectPath = pair_.target.string();
    r.donorProjectPath = pair_.donor.string();
    r.outputRootPath = (dir_ / "out").string();
    return r;
  }

  // Takes whatever pair_ and plan_ hold at the moment of the call. The inventories may therefore
  // be older than the files on disk, which is what the plan-check tests rely on.
  std::shared_ptr<const PlanCacheEntry> cache(std::optional<EventSelection> selection = {}) const {
    auto entry = std::make_shared<PlanCacheEntry>();
    entry->selection = std::move(selection);
    entry->target = pair_.target_inventory;
    entry->donor = pair_.donor_inventory;
    entry->plan = plan_;
    return entry;
  }

  // Hands out the fixture's plan and counts the calls.
  MigrationPlanner planner() {
    return [this](const ProjectInventory& target, const ProjectInventory& donor,
                  const std::optional<EventSelection>&, const std::optional<std::string>& scope,
                  const ProgressCallback&,
                  const CancelFlag&) -> std::expected<MigrationPlan, std::string> {
      ++planned_;
      // The apply reads these inventories itself and labels them, so the labels catch a target and
      // donor handed over in the wrong order.
      EXPECT_EQ(target.label, "target");
      EXPECT_EQ(donor.label, "donor");
      planned_scope_ = scope.value_or("");
      // Returns a copy, so nothing the apply does to its plan reaches the fixture's.
      return *plan_;
    };
  }

  // Calls within one test share log_ and job_, so records of several applies collect in one log. A
  // test that needs a clean log or an unset cancel flag per round makes its own.
  std::expected<ApplyResult, std::string> run(const ApplyRequest& r,
                                              std::shared_ptr<const PlanCacheEntry> entry = {}) {
    return apply_migration_with_planner(r, std::move(entry), log_.callback(), job_, planner());
  }

  // Reads the flag from the manifest on disk, so it can be used only after an apply that
  // succeeded.
  static bool reused_analysis(const ApplyResult& result) {
    return Json::parse(read_file(result.manifestPath))["reusedAnalysis"].get<bool>();
  }

  std::shared_ptr<MigrationPlan> plan_;
  int planned_ = 0;
  std::string planned_scope_;
};

TEST_F(ApplyMigration, RequestsRefusedBeforeAnythingIsReported) {
  fs::create_directory_symlink(pair_.target, dir_ / "into-target");
  struct Case {
    std::string mode, target, donor, output, error;
  };
  const std::string t = pair_.target.string();
  const std::string d = pair_.donor.string();
  // "Direct" and " direct" are not taken as the direct mode, so with an empty output they fail
  // like a copy. A trailing slash does not make t another folder, and "/x/../Metadata" has to be
  // resolved before it shows as a place inside the new project.
  const std::vector<Case> cases = {
      {"copy", (dir_ / "none").string(), d, "/tmp", "Pasta do projeto FMOD nao encontrada."},
      {"copy", t, "", "/tmp", "Pasta do projeto FMOD nao encontrada."},
      {"copy", t, (dir_ / "out").string(), "/tmp",
       "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi "
       "encontrado."},
      {"copy", t, t + "/", "/tmp", "Projeto novo e projeto antigo precisam ser pastas diferentes."},
      {"copy", t, d, " \t", "Pasta de saida obrigatoria."},
      {"Direct", t, d, "", "Pasta de saida obrigatoria."},
      {" direct", t, d, "", "Pasta de saida obrigatoria."},
      {"copy", t, d, t,
       "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo."},
      {"copy", t, d, d + "/Assets/out",
       "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo."},
      {"copy", t, d, t + "/x/../Metadata",
       "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo."},
      {"copy", t, d, (dir_ / "into-target/out").string(),
       "A pasta de saida nao pode ficar dentro do projeto novo ou do projeto antigo."},
  };
  // Made before the loop so that the case using "out" as the donor finds a folder without
  // Metadata/Event. If it were missing, the error would be the one for a project folder not found.
  fs::create_directories(dir_ / "out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + "|" + c.target + "|" + c.donor + "|" + c.output);
    ApplyRequest r;
    r.applyMode = parse_apply_mode(c.mode);
    r.targetProjectPath = c.target;
    r.donorProjectPath = c.donor;
    r.outputRootPath = c.output;
    const auto result = run(r);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  // A refusal comes before the first progress record and before any planning, so both the log and
  // the counter stay untouched over all the cases.
  EXPECT_THAT(log_.records(), IsEmpty());
  EXPECT_EQ(planned_, 0);
  EXPECT_FALSE(fs::exists(pair_.target / "Metadata/out"));
}

TEST_F(ApplyMigration, AFolderReachedThroughALinkIsTheFolderItself) {
  // "ln -s donor alias": one folder under two names, which no comparison of texts can tell.
  fs::create_directory_symlink(pair_.donor, dir_ / "alias");
  fs::create_directory_symlink(pair_.target, dir_ / "target-alias");
  fs::create_directory_symlink(pair_.target / "Assets", dir_ / "into-assets");
  // The links lie beside the projects and not in them, so these snapshots hold just the projects'
  // own contents.
  const auto target_before = tree_snapshot(pair_.target);
  const auto donor_before = tree_snapshot(pair_.donor);
  const std::string t = pair_.target.string();
  const std::string d = pair_.donor.string();
  const std::string same(SAME_PROJECT_ERROR);
  const std::string inside(OUTPUT_INSIDE_PROJECT_ERROR);
  struct Case {
    std::string mode, target, donor, output, error;
  };
  // In the first three cases one project is named twice; missed in direct mode, that would apply a
  // project onto itself. In "target-alias/new/out" the last two folders do not exist yet, so the
  // part of the path that does exist has to be resolved to find the real place.
  const std::vector<Case> cases = {
      {"direct", d, (dir_ / "alias").string(), "", same},
      {"direct", (dir_ / "alias").string(), d, "", same},
      {"copy", (dir_ / "target-alias").string(), t, (dir_ / "out").string(), same},
      {"copy", t, d, (dir_ / "alias").string(), inside},
      {"copy", t, d, (dir_ / "target-alias/new/out").string(), inside},
      // The link lies further down; its real place is inside the new project.
      {"copy", t, d, (dir_ / "into-assets/out").string(), inside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode + "|" + c.target + "|" + c.donor + "|" + c.output);
    ApplyRequest r;
    r.applyMode = parse_apply_mode(c.mode);
    r.targetProjectPath = c.target;
    r.donorProjectPath = c.donor;
    r.outputRootPath = c.output;
    const auto result = run(r);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
  EXPECT_EQ(planned_, 0);
  // An error alone would not show that nothing was written first, so both trees are compared as
  // well.
  EXPECT_EQ(tree_snapshot(pair_.target), target_before);
  EXPECT_EQ(tree_snapshot(pair_.donor), donor_before);
}

TEST_F(ApplyMigration, AnApplyThatEndsBeforeItsCopyLeavesNoFolderOfItsOwnMaking) {
  fs::create_directories(dir_ / "kept");
  struct Case {
    const char* name;
    fs::path output;
    fs::path gone;  // the first folder the apply had to create
    bool empty_plan;
  };
  // For "new/deeper/out" the apply makes three folders and has to remove them all, so "new" itself
  // must be gone. For "kept/out" it makes only the last, and "kept" has to survive.
  const std::vector<Case> cases = {
      {"nothing to apply, new folders", dir_ / "new/deeper/out", dir_ / "new", true},
      {"nothing to apply, existing parent", dir_ / "kept/out", dir_ / "kept/out", true},
      {"failed plan", dir_ / "other/out", dir_ / "other", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rebuilt each round because an empty-plan case clears the operations of the plan it is given.
    plan_ = make_plan("aggressive");
    if (c.empty_plan) plan_->operations.clear();
    ApplyRequest r = request();
    r.outputRootPath = c.output.string();
    const MigrationPlanner failing =
        [](const ProjectInventory&, const ProjectInventory&, const std::optional<EventSelection>&,
           const std::optional<std::string>&, const ProgressCallback&,
           const CancelFlag&) -> std::expected<MigrationPlan, std::string> {
      return std::unexpected(std::string("plan failed"));
    };
    // The planner decides how the round ends: the fixture's gives a plan without operations, the
    // other an error. No cache is passed, so it is certain to be asked.
    const auto result = apply_migration_with_planner(r, {}, log_.callback(), job_,
                                                     c.empty_plan ? planner() : failing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.empty_plan ? std::string(NO_OPERATIONS_ERROR) : "plan failed");
    EXPECT_FALSE(fs::exists(c.gone));
  }
  // A folder that was there before stays.
  EXPECT_TRUE(fs::is_directory(dir_ / "kept"));
}

TEST_F(ApplyMigration, OutputRootThatDiffersOnlyInLetterCaseIsAnotherFolder) {
  // Linux file names are case-sensitive: "DONOR" beside "donor" is not inside the old project.
  ApplyRequest r = request();
  // "DONOR" does not exist before the run, so the apply has to create it as well as the "out"
  // inside it.
  r.outputRootPath = (dir_ / "DONOR" / "out").string();
  const auto result = run(r);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(fs::exists(dir_ / "DONOR" / "out"));
}

TEST_F(ApplyMigration, FoldersThatDifferOnlyInLetterCaseAreTwoProjectsWhereTheDiskSaysSo) {
  // On ext4 "proj", "Proj" and "PROJ" are three folders: none of them is refused as the other, and
  // a plan made for one is not reused for another.
  const fs::path lower = dir_ / "proj";
  const fs::path mixed = dir_ / "Proj";
  const fs::path upper = dir_ / "PROJ";
  fs::rename(pair_.target, lower);
  fs::rename(pair_.donor, mixed);
  // "PROJ" gets the same files with the same sizes as "proj", so only the path can show that the
  // cached plan was made for another project.
  fs::copy(lower, upper, fs::copy_options::recursive);
  pair_.target = lower;
  pair_.donor = mixed;
  // The inventories from SetUp were read under the old folder names, so both are read again after
  // the renames.
  CancelFlag cancel{false};
  auto target_inventory = read_project_inventory(lower.string(), "target", {}, {}, cancel);
  auto donor_inventory = read_project_inventory(mixed.string(), "donor", {}, {}, cancel);
  ASSERT_TRUE(target_inventory && donor_inventory);
  pair_.target_inventory = std::make_shared<const ProjectInventory>(std::move(*target_inventory));
  pair_.donor_inventory = std::make_shared<const ProjectInventory>(std::move(*donor_inventory));
  // The plan stores the project paths as text and has to be rebuilt once pair_ points at the
  // renamed folders.
  plan_ = make_plan("aggressive");
  struct Case {
    const char* name;
    std::string mode;
    fs::path target, donor, output;
    bool cached;  // with the plan made for "proj" and "Proj"
    bool reused;
  };
  // Copies first: the direct apply changes "proj", after which no plan of it is reused.
  const std::vector<Case> cases = {
      {"another new project spelled in capitals", "copy", upper, mixed, dir_ / "out", true, false},
      {"the planned pair", "copy", lower, mixed, dir_ / "out", true, true},
      {"output beside the old project in other letters", "copy", lower, mixed, dir_ / "PrOj/out",
       false, false},
      {"direct", "direct", lower, mixed, "", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    planned_ = 0;
    ApplyRequest r = request(c.mode);
    r.targetProjectPath = c.target.string();
    r.donorProjectPath = c.donor.string();
    r.outputRootPath = c.output.string();
    const auto result = run(r, c.cached ? cache() : nullptr);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(reused_analysis(*result), c.reused);
    // A reused plan leaves the counter at 0 and a refused one leads to exactly one new plan, so
    // this also catches an apply that plans twice.
    EXPECT_EQ(planned_, c.reused ? 0 : 1);
  }
}

TEST_F(ApplyMigration, CopyApplyPlansAgainWithoutACacheAndNamesFoldersByTheStamp) {
  const auto target_before = tree_snapshot(pair_.target);
  const auto donor_before = tree_snapshot(pair_.donor);
  ApplyRequest r = request();
  // A scope other than the fixture plan's own, so that planned_scope_ proves the request's text
  // reached the planner.
  r.scope = "changes";
  const auto first = run(r);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(planned_, 1);
  EXPECT_EQ(planned_scope_, "changes");
  EXPECT_FALSE(reused_analysis(*first));
  const fs::path copy = first->appliedProjectPath;
  EXPECT_EQ(copy.parent_path(), dir_ / "out");
  EXPECT_TRUE(is_migration_output_folder(copy.filename()));
  // The stamp comes from the clock, so the length is compared with that of a sample name: 21
  // characters of prefix and 24 of stamp make 45.
  EXPECT_EQ(copy.filename().string().size(),
            std::string("kwelb-fmod-migration-2025-03-07T14-05-09-123Z").size());
  EXPECT_EQ(first->manifestPath, (copy / "kwelb-fmod-migration-manifest.json").string());
  EXPECT_EQ(tree_snapshot(pair_.target), target_before);
  EXPECT_EQ(tree_snapshot(pair_.donor), donor_before);

  // The same stamp again finds its name taken and counts on from 2 on the base name.
  fs::create_directory(fs::path(copy.string() + "-2"));
  // substr(21) cuts off "kwelb-fmod-migration-" and leaves the stamp. The plain name and the one
  // ending in "-2" are both taken by now, so the next free one ends in "-3" and not in "-2-2".
  EXPECT_EQ(first_free_copy_folder(dir_ / "out", copy.filename().string().substr(21)),
            fs::path(copy.string() + "-3"));
}

TEST_F(ApplyMigration, ReuseDependsOnSelectionPathsScopeAndPlannedFileSizes) {
  EventSelection banks;
  banks.mode = "banks";
  banks.bankIds = std::vector<std::string>{"a", "b"};
  EventSelection banks_swapped = banks;
  banks_swapped.bankIds = std::vector<std::string>{"b", "a"};
  EventSelection banks_spaced = banks;
  // Trimming and lower-casing turn " A " into "a", so this selection equals the first, while the
  // swapped one stays different because the order of the ids counts.
  banks_spaced.bankIds = std::vector<std::string>{" A ", "b"};

  struct Case {
    const char* name;
    std::optional<EventSelection> cached;
    std::optional<EventSelection> requested;
    std::string cached_scope;
    std::string requested_scope;
    bool reused;
  };
  // An empty scope and the text "all" both fall back to aggressive, so they fit a plan made with
  // that scope. A missing selection and a default one count as the same selection.
  const std::vector<Case> cases = {
      {"same", std::nullopt, std::nullopt, "aggressive", "", true},
      {"other scope text maps to aggressive", std::nullopt, std::nullopt, "aggressive", "all",
       true},
      {"scope differs", std::nullopt, std::nullopt, "aggressive", "changes", false},
      {"same normalised selection", banks, banks_spaced, "aggressive", "", true},
      {"bank order differs", banks, banks_swapped, "aggressive", "", false},
      {"absent against empty", std::nullopt, EventSelection{}, "audio_table", "audio_table", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan_ = make_plan(c.cached_scope);
    planned_ = 0;
    ApplyRequest r = request();
    r.scope = c.requested_scope;
    r.eventSelection = c.requested;
    // The rounds put their copies into the same output folder, so the apply also has to find a
    // free name there each time.
    const auto result = run(r, cache(c.cached));
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(reused_analysis(*result), c.reused);
    EXPECT_EQ(planned_, c.reused ? 0 : 1);
  }
}

TEST_F(ApplyMigration, PlanCheckSeesSizesAndPresenceNotTimes) {
  struct Case {
    const char* name;
    std::function<void()> change;
    bool reused;
  };
  // A function and not a fixed path, because pair_ is replaced in each round and the path has to
  // follow the current one.
  auto source = [this] { return pair_.donor / "Assets/sfx/shot_mod.wav"; };
  const std::vector<Case> cases = {
      {"touched only", [&] { tolvaric::testing::set_mtime_ms(source(), 1'700'000'000'000); }, true},
      {"source grew by one byte", [&] { write_file(source(), read_file(source()) + "x"); }, false},
      {"destination appeared", [&] { write_file(pair_.target / "Assets/sfx/shot_mod.wav", "x"); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The changes spoil the files, so each case gets a pair of its own in a folder named after the
    // case.
    pair_ = make_small_pair(dir_ / c.name);
    plan_ = make_plan("aggressive");
    planned_ = 0;
    // Comes after make_plan, which records sizes and presence from disk; made earlier, the change
    // would already be part of the plan and go unnoticed.
    c.change();
    const auto result = run(request(), cache());
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(reused_analysis(*result), c.reused);
    EXPECT_EQ(planned_, c.reused ? 0 : 1);
  }
}

TEST_F(ApplyMigration, ProgressOfTheReuseRoadStartsWithThePlanCheck) {
  const auto result = run(request(), cache());
  ASSERT_TRUE(result.has_value()) << result.error();
  std::vector<std::string> heads;
  // Stages count from 1, and the first three are the plan and the two analyses. The loop ends
  // where the later stages begin.
  for (const Progress& p : log_.workflow("apply")) {
    if (*p.stageIndex > 3) break;
    heads.push_back(*p.stageKey + " " + p.phase + " " + std::to_string(*p.current) + "/" +
                    std::to_string(p.total.value_or(0)) + " " + p.detail.value_or("-"));
  }
  // On this road the cached inventories take the place of the analyses, so each shows one finished
  // 1/1 record and no 0/1 before it. The check counts the three planned operations, and the last
  // detail, "3", is the number of operations in the plan.
  EXPECT_THAT(heads, ElementsAre("plan Conferindo o plano 3/3 -",
                                 "target-analysis Analisando projeto novo 1/1 -",
                                 "donor-analysis Analisando projeto antigo 1/1 -",
                                 "plan Criando plano de migracao 1/1 3"));
  EXPECT_THAT(log_.workflow("analysis"), SizeIs(::testing::Gt(0u)));  // the output read-back
}

TEST_F(ApplyMigration, ProgressOfTheAnalysisRoadAndAPlanWithoutOperations) {
  plan_->operations.clear();
  const auto result = run(request());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Nenhuma operacao de migracao foi encontrada para aplicar.");
  std::vector<std::string> stages;
  for (const Progress& p : log_.workflow("apply")) {
    stages.push_back(*p.stageKey + " " + std::to_string(*p.current) + "/" +
                     std::to_string(p.total.value_or(0)) + " " + p.detail.value_or("-") +
                     (p.done.value_or(false) ? " done" : ""));
  }
  // The detail of the last record is the operation count, here 0. The refusal follows that record,
  // so no later stage shows up.
  EXPECT_THAT(stages, ElementsAre("target-analysis 0/1 -", "target-analysis 1/1 - done",
                                  "donor-analysis 0/1 -", "donor-analysis 1/1 - done", "plan 0/1 -",
                                  "plan 1/1 0 done"));
  // The analyses reported in their own workflow under their labels.
  std::set<std::string> labels;
  for (const Progress& p : log_.workflow("analysis"))
    labels.insert(p.label.value_or(""));
  EXPECT_EQ(labels, (std::set<std::string>{"target", "donor"}));
  // Holds if "out" is missing or there but empty. The exists test has to come first because
  // is_empty throws on a missing path.
  EXPECT_FALSE(fs::exists(dir_ / "out") && !fs::is_empty(dir_ / "out"));
}

TEST_F(ApplyMigration, EveryProgressRecordOfADirectApplyInOrder) {
  const auto result = run(request("direct"));
  ASSERT_TRUE(result.has_value()) << result.error();
  const std::string shot = event_file(pair_.shot_id);
  const std::string audio = audio_file_file(pair_.mod_audio_id);
  // The overall percent is the finished stages plus the share of the current one, divided by 5.
  // Stage 4 opens at 3 / 5 = 60; after two of three files it is (3 + 0.67) / 5, rounded to 73;
  // half of stage 5 gives (4 + 0.5) / 5 = 90. The file details follow the order of the plan.
  const std::vector<ExpectedProgress> expected = {
      {"target-analysis", "Analisando projeto novo", 1, 0, 1, std::nullopt, std::nullopt, 0, 0},
      {"target-analysis", "Analisando projeto novo", 1, 1, 1, std::nullopt, true, 100, 20},
      {"donor-analysis", "Analisando projeto antigo", 2, 0, 1, std::nullopt, std::nullopt, 0, 20},
      {"donor-analysis", "Analisando projeto antigo", 2, 1, 1, std::nullopt, true, 100, 40},
      {"plan", "Criando plano de migracao", 3, 0, 1, std::nullopt, std::nullopt, 0, 40},
      {"plan", "Criando plano de migracao", 3, 1, 1, "3", true, 100, 60},
      {"apply-files", "Aplicando arquivos planejados", 4, 0, 3, std::nullopt, std::nullopt, 0, 60},
      // 1 of 3 is 33 %, and (3 + 0.33) / 5 rounds to 67.
      {"apply-files", "Aplicando arquivos planejados", 4, 1, 3, shot, false, 33, 67},
      {"apply-files", "Aplicando arquivos planejados", 4, 2, 3, audio, false, 67, 73},
      {"apply-files", "Aplicando arquivos planejados", 4, 3, 3, "Assets/sfx/shot_mod.wav", true,
       100, 80},
      {"validate-output", "Validando projeto alterado", 5, 0, 2, std::nullopt, std::nullopt, 0, 80},
      {"validate-output", "Validando projeto alterado", 5, 1, 2, "surface", std::nullopt, 50, 90},
      {"validate-output", "Validando projeto alterado", 5, 2, 2, "Sfx/Shot", std::nullopt, 100,
       100},
      {"validate-output", "Validando projeto alterado", 5, 2, 2, "surface-ok", true, 100, 100},
  };
  // Five stages, because a direct apply works in place and has no copy-target stage.
  expect_apply_progress(log_.workflow("apply"), expected, 5u);
}

TEST_F(ApplyMigration, APlannedPathOutsideItsProjectEndsThePlanCheck) {
  // A wrong size or a missing file merely leads to a new plan, but a path that leaves its project
  // has to end the apply. The planner count of 0 below shows that it is not planned around.
  plan_->operations[1].sourceRelativePath = "../../etc/passwd";
  const auto result = run(request(), cache());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Caminho fora do projeto bloqueado: ../../etc/passwd");
  EXPECT_EQ(planned_, 0);
}

TEST_F(ApplyMigration, CancelDuringTheCopyRemovesTheCopyButKeepsTheOutputRoot) {
  // Sets the flag from inside the progress callback, which places the cancel exactly at the copy
  // stage without depending on timing.
  const ProgressCallback cancel_on_copy = [this](Progress p) {
    if (p.stageKey == "copy-target") job_.cancel = true;
  };
  const auto result =
      apply_migration_with_planner(request(), cache(), cancel_on_copy, job_, planner());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  // SetUp does not make "out", so the apply did. Once the copy stage has been reported the folder
  // stays, unlike after a cancel during the analyses, which removes it.
  EXPECT_TRUE(fs::exists(dir_ / "out"));
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

TEST_F(ApplyMigration, DirectApplyRefusesCancelsAfterItsCommitAndIgnoresTheOutputRoot) {
  std::vector<bool> answers;
  const ProgressCallback try_cancel = [&](Progress p) {
    // By the time files are applied the commit is behind, so each request here has to be answered
    // with false, which means refused.
    if (p.stageKey == "apply-files") answers.push_back(request_job_cancel(job_));
  };
  ApplyRequest r = request("direct");
  // A copy apply would refuse this output folder because it lies inside the new project. The
  // direct one succeeds and does not create it.
  r.outputRootPath = (pair_.target / "inside").string();
  const auto result = apply_migration_with_planner(r, cache(), try_cancel, job_, planner());
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(answers, ::testing::Each(false));
  // Each(false) also passes on an empty list, so this makes sure that a cancel was really tried.
  EXPECT_FALSE(answers.empty());
  EXPECT_FALSE(job_.cancel);
  EXPECT_FALSE(fs::exists(pair_.target / "inside"));
  EXPECT_EQ(result->applyMode, ApplyMode::Direct);
  // A direct apply puts its manifest into the project itself, and the name goes on after this
  // prefix.
  EXPECT_THAT(result->manifestPath,
              StartsWith((pair_.target / "kwelb-fmod-migration-manifest-").string()));
  EXPECT_TRUE(reused_analysis(*result));
}

TEST_F(ApplyMigration, DirectApplyCancelledBeforeItsCommitLeavesTheProjectAlone) {
  const auto before = tree_snapshot(pair_.target);
  const ProgressCallback cancel_early = [this](Progress p) {
    // A finished plan is reported before the commit, so this request still comes in time. An unset
    // done compares unequal to true, so records without it are passed over.
    if (p.stageKey == "plan" && p.done == true) request_job_cancel(job_);
  };
  const auto result =
      apply_migration_with_planner(request("direct"), cache(), cancel_early, job_, planner());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  EXPECT_EQ(tree_snapshot(pair_.target), before);
}

// The copy of the new project runs beside the analyses and the plan; what the user sees and what
// a failure leaves must be what an apply that copies after its plan shows and leaves.

// "key current/total [done]" of every "apply" record.
std::vector<std::string> apply_stages(const ProgressLog& log) {
  std::vector<std::string> stages;
  for (const Progress& p : log.workflow("apply")) {
    // A missing total is written as 0, so "0/0" stands for a stage that opened before its total
    // was known as well as for a total of zero.
    stages.push_back(*p.stageKey + " " + std::to_string(*p.current) + "/" +
                     std::to_string(p.total.value_or(0)) + (p.done.value_or(false) ? " done" : ""));
  }
  return stages;
}

// Gives the total that the copy stage is expected to report; folders are left out of it.
std::size_t regular_files_below(const fs::path& root) {
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    count += entry.is_regular_file() ? 1 : 0;
  return count;
}

TEST_F(ApplyMigration, TheCopyIsReportedInItsOwnStageBetweenThePlanAndTheFiles) {
  const auto result = run(request());
  ASSERT_TRUE(result.has_value()) << result.error();
  const std::string files = std::to_string(regular_files_below(pair_.target));
  const std::vector<std::string> stages = apply_stages(log_);
  // The copy starts earlier than this, beside the analyses, but its records have to be held back
  // until the plan is done.
  const auto plan_done = std::find(stages.begin(), stages.end(), "plan 1/1 done");
  ASSERT_NE(plan_done, stages.end());
  // Protects the range below, which takes five records from here on.
  ASSERT_GE(stages.end() - plan_done, 5);
  EXPECT_THAT(std::vector<std::string>(plan_done, plan_done + 5),
              ElementsAre("plan 1/1 done", "copy-target 0/0", "copy-target 0/" + files,
                          "copy-target " + files + "/" + files + " done", "apply-files 0/3"));
  // Beside the planned files, the copy is the whole new project.
  std::set<std::string> written;
  // Planned destinations are skipped because the apply puts the donor's content there, so they may
  // differ from the new project.
  for (const PlanOperation& operation : plan_->operations)
    written.insert(operation.destinationRelativePath);
  const auto copy = tree_snapshot(result->appliedProjectPath);
  // The comparison goes from the new project to the copy only, so files the apply adds, such as
  // the manifest, do not disturb it.
  for (const auto& [path, bytes] : tree_snapshot(pair_.target)) {
    if (written.contains(path)) continue;
    const auto copied = copy.find(path);
    ASSERT_NE(copied, copy.end()) << path;
    EXPECT_EQ(copied->second, bytes) << path;
  }
}

TEST_F(ApplyMigration, AFailedCopyBesideGoodAnalysesEndsTheApplyWithTheCopysError) {
  // An output folder so deep that the copy's folder inside it has a name longer than the system
  // takes: the analyses and the plan (which read the projects) succeed, the copy cannot start.
  fs::path output = dir_.path() / "deep";
  // A step adds a slash and a name of 200 characters, which stays under the 255 bytes allowed for
  // one name. The last part then fills the path to exactly 4060. Linux takes paths of up to 4096
  // bytes with the closing null, so the folder itself can be made, but another slash and a
  // 45-character name inside it would come to 4106.
  while (output.string().size() + 201 < 4060)
    output /= std::string(200, 'd');
  output /= std::string(4060 - output.string().size() - 1, 'e');
  ASSERT_EQ(output.string().size(), 4060u);
  ApplyRequest r = request();
  r.outputRootPath = output.string();
  const auto result = run(r);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), StartsWith((output / MIGRATION_OUTPUT_PREFIX).string()));
  EXPECT_THAT(result.error(), ::testing::EndsWith(": File name too long"));
  // The plan is made although the copy beside it cannot succeed, and the copy's error is what the
  // apply returns.
  EXPECT_EQ(planned_, 1);
  // The last record opens the copy stage, so the user sees the failure in the stage it belongs to.
  EXPECT_EQ(apply_stages(log_).back(), "copy-target 0/0");
  // The output folder the apply made stays, as after any failed copy; it holds nothing.
  EXPECT_TRUE(fs::is_directory(output));
  EXPECT_TRUE(fs::is_empty(output));
}

TEST_F(ApplyMigration, APlanThatFailsWhileOrAfterTheCopyRanLeavesNoFolderOfItsOwnMaking) {
  fs::create_directories(dir_ / "kept");
  const std::map<std::string, std::string> target = tree_snapshot(pair_.target);
  // Waits until the copy inside `output` holds the whole new project (or a generous while).
  const auto wait_for_whole_copy = [&target](const fs::path& output) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      // The copy may not have made the folder yet. With an error code that gives an empty loop and
      // another try instead of an exception.
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(output, error)) {
        // The working folder holds its marker beside the project.
        auto copied = tree_snapshot(entry.path());
        copied.erase(std::string(PARTIAL_COPY_MARKER_NAME));
        // Comparing the full trees avoids taking a copy still in progress for a finished one.
        if (copied == target) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Running out of time is reported as false, which the copy_was_whole check below turns into a
    // failure.
    return false;
  };
  struct Case {
    const char* name;
    fs::path output;
    bool wait;
    bool empty_plan;
  };
  // Without the wait the plan fails while the copy may be at any point; with it the copy is known
  // to be complete. Cleaning up has to work both ways, and also in a folder that was there before.
  const std::vector<Case> cases = {
      {"fails at once, new folders", dir_ / "new/out", false, false},
      {"fails after the copy, new folders", dir_ / "new/out", true, false},
      {"nothing to apply after the copy, new folders", dir_ / "new/out", true, true},
      {"fails after the copy, existing folder", dir_ / "kept", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A log of its own per round, so the check for copy-target records sees this apply and not the
    // earlier ones.
    ProgressLog log;
    ApplyRequest r = request();
    r.outputRootPath = c.output.string();
    bool copy_was_whole = false;
    const MigrationPlanner planner =
        [&](const ProjectInventory&, const ProjectInventory&, const std::optional<EventSelection>&,
            const std::optional<std::string>&, const ProgressCallback&,
            const CancelFlag&) -> std::expected<MigrationPlan, std::string> {
      // The wait sits inside the planner because the apply cannot move on until the planner
      // returns, which holds the plan open while the copy runs.
      if (c.wait) copy_was_whole = wait_for_whole_copy(c.output);
      if (c.empty_plan) return MigrationPlan{};
      return std::unexpected(std::string("plan failed"));
    };
    const auto result = apply_migration_with_planner(r, {}, log.callback(), job_, planner);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.empty_plan ? std::string(NO_OPERATIONS_ERROR) : "plan failed");
    // Where no wait was asked for the flag stays false; otherwise it must be true, or the round
    // never tested a finished copy.
    EXPECT_EQ(copy_was_whole, c.wait);
    EXPECT_FALSE(fs::exists(dir_ / "new"));
    // The plan did not succeed, so the copy's stage was never reached and the user must not hear
    // of a copy, even one that was complete.
    for (const std::string& stage : apply_stages(log))
      EXPECT_THAT(stage, ::testing::Not(StartsWith("copy-target")));
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "kept"));
  EXPECT_TRUE(fs::is_empty(dir_ / "kept"));
}

TEST_F(ApplyMigration, CancelDuringTheAnalysesStopsTheCopyToo) {
  struct Case {
    const char* name;
    std::function<bool(const Progress&)> cancels;
  };
  // The two cases cancel at different moments: at a record from within an analysis, and at the
  // record that opens the first analysis stage.
  const std::vector<Case> cases = {
      {"inside the new project's analysis",
       [](const Progress& p) { return p.workflow == "analysis"; }},
      {"as the analyses start", [](const Progress& p) { return p.stageKey == "target-analysis"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh flag per round, since one set by the first case would cancel the second before its
    // own moment came.
    JobCancellation job;
    std::vector<std::string> keys;
    const ProgressCallback cancel_early = [&](Progress p) {
      if (c.cancels(p)) job.cancel = true;
      if (p.stageKey) keys.push_back(*p.stageKey);
    };
    // No cache is passed, because a reused plan would skip the analyses these cases want to
    // interrupt.
    const auto result = apply_migration_with_planner(request(), {}, cancel_early, job, planner());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "FMOD_CANCELLED");
    EXPECT_FALSE(fs::exists(dir_ / "out")) << "the apply made it and nothing is left in it";
    EXPECT_THAT(keys, ::testing::Not(::testing::Contains("copy-target")));
  }
  // Neither round got as far as planning, so the counter is still 0 after both.
  EXPECT_EQ(planned_, 0);
}

// A copy takes its stamped name only whole; whatever fails on the way leaves none of it.

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted to let tests list them in
  // sequence.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ApplyMigration, AFailedCopyApplyLeavesNoCopyAndNamesTheFileThatFailed) {
  // A file the copy of the new project cannot read fails the copy stage; a donor file the apply
  // cannot read fails the files stage, after the copy was made.
  write_file(pair_.target / "Assets/extra/locked.wav", "the new project's");
  for (const fs::path& locked :
       {pair_.target / "Assets/extra/locked.wav", pair_.donor / "Assets/sfx/shot_mod.wav"}) {
    SCOPED_TRACE(locked.string());
    // Held for one round only: the second round has to get past the first file and fail on the
    // donor's file instead.
    const tolvaric::testing::UnreadableFile lock(locked);
    // A process running as root can read the file regardless of its permissions, so the failure
    // cannot be brought about there.
    if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
    const auto result = run(request(), cache());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), locked.string() + ": Permission denied");
    // Neither a half copy under the stamped name nor the working folder stays.
    EXPECT_THAT(names_in(dir_ / "out"), IsEmpty());
  }
}

TEST_F(ApplyMigration, TheNextCopyApplyRemovesOnlyTheProgramsLeftOverWorkingFolders) {
  const fs::path out = dir_ / "out";
  const std::string marker(PARTIAL_COPY_MARKER_NAME);
  // A killed run's working folder, and the user's folder under a working name without a marker.
  const fs::path left = out / "kwelb-fmod-migration-partial-00000000000000aa";
  // The marker is what tells the two partial folders apart: this one holds it and is removed,
  // while the other, with the same kind of name, has to stay with its contents.
  write_file(left / marker, std::string(PARTIAL_COPY_MARKER_TEXT));
  write_file(left / "Metadata/Event/{x}.xml", "half");
  const fs::path lookalike = out / "kwelb-fmod-migration-partial-00000000000000bb";
  write_file(lookalike / "mine.txt", "the user's");
  const auto result = run(request(), cache());
  ASSERT_TRUE(result.has_value()) << result.error();
  const fs::path copy = result->appliedProjectPath;
  // Sorted by name, the finished copy comes first because its stamp begins with a digit, which
  // sorts before the "p" of "partial".
  EXPECT_THAT(names_in(out), ElementsAre(copy.filename().string(), lookalike.filename().string()));
  EXPECT_EQ(read_file(lookalike / "mine.txt"), "the user's");
  EXPECT_FALSE(fs::exists(copy / marker));
  EXPECT_TRUE(fs::is_regular_file(result->manifestPath));
  // The copy is put together under a working name, so the manifest has to give the final folder
  // and not the one it was built in.
  EXPECT_EQ(Json::parse(read_file(result->manifestPath))["appliedProjectPath"], copy.string());
}

TEST_F(ApplyMigration, ACopyApplyRefusesANewProjectThatHoldsAnUnfinishedDirectApply) {
  // The record keeps its initial state here, which the copy apply takes as a direct apply that did
  // not finish.
  UndoRecord record;
  record.creates = {{event_file(pair_.mine_id), {}}};
  const fs::path backup = backup_root_for(pair_.target, "2025-01-01T00-00-00-000Z");
  ASSERT_TRUE(write_undo_record(backup, record).has_value());
  write_file(pair_.target / "Metadata/Event/.x.xml.kwelb-tmp-77-3", "half written");
  // Taken after the record and the half-written file were added, so the later comparison shows
  // that the refusal leaves them in place too.
  const auto before = tree_snapshot(pair_.target);
  const auto refused = run(request(), cache());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), std::string(COPY_OF_INTERRUPTED_APPLY_ERROR) + backup.string());
  // The refusal comes before the output folder is made, so there is nothing to clean up.
  EXPECT_FALSE(fs::exists(dir_ / "out"));
  EXPECT_EQ(tree_snapshot(pair_.target), before);

  // Restored (as a direct apply leaves it), the project is copied without the program's debris.
  record.state = UndoState::Restored;
  // Written to the same backup folder, so the restored state takes the place of the unfinished
  // one.
  ASSERT_TRUE(write_undo_record(backup, record).has_value());
  const auto copied = run(request(), cache());
  ASSERT_TRUE(copied.has_value()) << copied.error();
  const fs::path copy = copied->appliedProjectPath;
  // Backups and temporary files belong to the new project's own history and are left out of the
  // copy, while an ordinary event file still has to arrive.
  EXPECT_FALSE(fs::exists(copy / BACKUP_FOLDER_NAME));
  EXPECT_FALSE(fs::exists(copy / "Metadata/Event/.x.xml.kwelb-tmp-77-3"));
  EXPECT_TRUE(fs::exists(copy / event_file(pair_.shot_id)));
}

}  // namespace
}  // namespace tolvaric::fmod
