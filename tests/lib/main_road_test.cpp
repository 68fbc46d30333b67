// Analyse, compare, plan, copy apply and FMOD Studio check through the dispatcher, on a generated
// pair and on each real pair, checking every envelope and the progress events the page gets.

#include "fmod/apply/output_folders.h"
#include "fmod/apply/undo_record.h"
#include "fmod/apply/written_content.h"
#include "lib/engine_fixture.h"
#include "lib/jobs.h"

#include <gtest/gtest.h>

namespace tolvaric::testing {
namespace {

namespace fs = std::filesystem;

// Compared as a list, so the keys must also come in this order.
const std::vector<std::string> PLAN_KEYS = {
    "id",         "createdAt",      "donorProjectPath", "operationSamples",
    "operations", "skippedSamples", "summary",          "targetProjectPath",
    "leftBehind"};
const std::vector<std::string> CHECK_KEYS = {"assetsChecked", "checked",      "counts",  "errors",
                                             "eventCount",    "missingAsset", "noAudio", "notFound",
                                             "seconds",       "sounds",       "version"};

void expect_inventory_keys(const Json& inventory, const std::string& label,
                           const fs::path& project) {
  std::vector<std::string> keys = keys_of(inventory);
  std::vector<std::string> expected = {"label",
                                       "projectPath",
                                       "readmeFmodVersion",
                                       "summary",
                                       "audioTables",
                                       "audioTableKeyIndex",
                                       "assetFileIndexByBasename",
                                       "baseline",
                                       "userChanges",
                                       "events"};
  // The key is optional. Removing it from the expected list keeps the order of the rest, so one
  // comparison covers both shapes.
  if (!inventory.contains("userChanges")) std::erase(expected, "userChanges");
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(inventory["label"], label);
  EXPECT_EQ(inventory["projectPath"], project.string());
  EXPECT_TRUE(inventory["readmeFmodVersion"].is_string());
  // The page gets this index as an empty object, even for a project that has assets.
  EXPECT_EQ(inventory["assetFileIndexByBasename"], Json::object());
}

// One expected run of progress events that share a project path. An empty label accepts the labels
// from the caller's allowed list.
struct Stage {
  std::string label;
  std::string project_path;
};

// Every progress event: its own keys, then label (when the record had none) and projectPath
// last; the events of one job come together, in the order of the jobs.
void expect_progress(const std::vector<FakeHost::Event>& events,
                     const std::vector<Stage>& stages_in_order,
                     const std::vector<std::string>& labels_per_stage_allowed) {
  ASSERT_FALSE(events.empty());
  std::size_t stage = 0;
  std::vector<std::size_t> seen(stages_in_order.size(), 0);
  for (const FakeHost::Event& event : events) {
    Json payload = Json::parse(event.payload);
    std::vector<std::string> keys = keys_of(payload);
    // Phase, label and projectPath are the least an event can carry.
    ASSERT_GE(keys.size(), 3u) << event.payload;
    EXPECT_EQ(keys.back(), "projectPath") << event.payload;
    EXPECT_TRUE(payload.contains("phase")) << event.payload;
    EXPECT_TRUE(payload.contains("label")) << event.payload;
    // The cursor only moves forward. With paths T, D, T, O, the events T, D, T, O land on stages 0
    // to 3, but a D after the second T runs past the end and fails the check below.
    while (stage < stages_in_order.size() &&
           payload["projectPath"] != stages_in_order[stage].project_path)
      ++stage;
    ASSERT_LT(stage, stages_in_order.size()) << "out of order: " << event.payload;
    ++seen[stage];
    std::string label = payload["label"];
    if (!stages_in_order[stage].label.empty()) {
      EXPECT_EQ(label, stages_in_order[stage].label) << event.payload;
    } else {
      EXPECT_NE(std::find(labels_per_stage_allowed.begin(), labels_per_stage_allowed.end(), label),
                labels_per_stage_allowed.end())
          << event.payload;
    }
  }
  // A stage the cursor skipped has a count of zero and is caught here, since the loop above does
  // not notice it.
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_GT(seen[i], 0u) << "no progress for stage " << i;
}

// The whole road; the copy asks for the stand-in's FMOD Studio version.
void run_main_road(const fs::path& target, const fs::path& donor, const fs::path& output,
                   const std::string& scope) {
  // Stays alive for the whole road, because the info and check calls near the end must find it.
  StandInStudio studio("2.02.15");
  CommandDriver driver;

  Json analysed = envelope_of(driver.call("fmod_analyze_project", analyze_args(target, "target")));
  ASSERT_EQ(analysed["success"], true) << analysed.dump().substr(0, 400);
  EXPECT_EQ(keys_of(analysed), (std::vector<std::string>{"success", "inventory"}));
  expect_inventory_keys(analysed["inventory"], "target", target);

  // Blanks around the label and the path are trimmed before the job starts.
  Json donor_reply = envelope_of(driver.call(
      "fmod_analyze_project",
      Json{{"projectPath", " " + donor.string() + "\t"}, {"label", "  donor "}}.dump()));
  // The padded label and path must give the same inventory as trimmed ones, which the next call
  // checks against the plain values.
  ASSERT_EQ(donor_reply["success"], true);
  expect_inventory_keys(donor_reply["inventory"], "donor", donor);

  Json compared = envelope_of(driver.call(
      "fmod_compare_projects",
      Json{{"targetProjectPath", target.string()}, {"donorProjectPath", donor.string()}}.dump()));
  ASSERT_EQ(compared["success"], true) << compared.dump().substr(0, 400);
  EXPECT_TRUE(compared["comparison"].is_object());

  Json planned =
      envelope_of(driver.call("fmod_create_plan", Json{{"targetProjectPath", target.string()},
                                                       {"donorProjectPath", donor.string()},
                                                       {"eventSelection", nullptr},
                                                       {"scope", scope}}
                                                      .dump()));
  ASSERT_EQ(planned["success"], true) << planned.dump().substr(0, 400);
  EXPECT_EQ(keys_of(planned["plan"]), PLAN_KEYS);
  EXPECT_EQ(planned["plan"]["targetProjectPath"], target.string());
  std::string plan_id = planned["plan"]["id"];

  // Marks where the apply's events begin, so the later loop can tell them from those of the
  // analyses.
  std::size_t events_before_apply = driver.host().events_named(PROGRESS_EVENT).size();
  Json applied = envelope_of(driver.call(
      "fmod_apply_migration", apply_args(target, donor, output, "copy", plan_id, scope)));
  ASSERT_EQ(applied["success"], true) << applied.dump().substr(0, 400);
  EXPECT_EQ(applied["result"]["applyMode"], "copy");
  std::string copy = applied["result"]["appliedProjectPath"];
  // The copy sits directly inside the output folder, not deeper.
  EXPECT_EQ(fs::path(copy).parent_path(), output);
  {
    // The inner block releases this lock before the driver is called again below.
    std::lock_guard guard(driver.state().migratedCopyLock);
    ASSERT_TRUE(driver.state().migratedCopy);
    EXPECT_EQ(driver.state().migratedCopy->appliedProjectPath, copy);
    EXPECT_EQ(driver.state().migratedCopy->manifestPath,
              applied["result"]["manifestPath"].get<std::string>());
  }
  // The cached plan was reused: the apply read back its output but analysed neither project.
  std::vector<FakeHost::Event> all = driver.host().events_named(PROGRESS_EVENT);
  for (std::size_t i = events_before_apply; i < all.size(); ++i) {
    std::string label = Json::parse(all[i].payload)["label"];
    EXPECT_TRUE(label != "target" && label != "donor") << all[i].payload;
  }

  // The target's path appears twice because planning reports under it after the donor's analysis.
  // The last stage is the apply, which reports under the output folder with varying labels.
  expect_progress(all,
                  {{"target", target.string()},
                   {"donor", donor.string()},
                   {"plan", target.string()},
                   {"", output.string()}},
                  {"apply", "plan", "target", "donor", "output"});

  // The wanted version depends on this file. It is written only when the copy has none, so a
  // project that brings its own keeps it.
  if (!fs::exists(fs::path(copy) / "Readme.md"))
    write_file(fs::path(copy) / "Readme.md", "Actual Fmod Studio version - 2.02.15\n");
  // Parsed directly, since this reply is a bare object without a success key.
  Json info = Json::parse(driver.call("fmod_studio_info").text);
  EXPECT_EQ(keys_of(info), (std::vector<std::string>{"found", "version", "wanted"}));
  EXPECT_EQ(info["found"], true) << info;
  EXPECT_EQ(info["version"], "2.02.15") << info;
  EXPECT_TRUE(info["wanted"].get<std::string>().starts_with("2.02.")) << info;
  Json checked = envelope_of(driver.call("fmod_studio_check"));
  ASSERT_EQ(checked["success"], true) << checked.dump();
  EXPECT_EQ(keys_of(checked["check"]), CHECK_KEYS);
  EXPECT_EQ(keys_of(checked["check"]["counts"]),
            (std::vector<std::string>{"missingAsset", "noAudio", "notFound"}));
  // The last job must have cleared its flag by the time its reply arrives.
  EXPECT_FALSE(driver.state().jobRunning);
}

class MainRoad : public ScenarioPairTest {};

TEST_F(MainRoad, GeneratedScenarioPair) {
  // The generated pair is run with the "changes" scope, while the real pairs below use
  // "aggressive".
  run_main_road(target_, donor_, output_, "changes");
}

// A direct apply into a project that holds the record of a cut-off apply whose file the user
// edited since: through the command layer, the page gets the failure envelope whose message names
// the edited file and the record, and the project is left exactly as it was.
TEST_F(MainRoad, ADirectApplyOverAnEditedCutOffApplyNamesTheEditedFile) {
  // Takes the first event file the directory gives. The order is unspecified, but the test works
  // with whichever one it gets.
  const std::string event = [&] {
    for (const auto& entry : fs::directory_iterator(target_ / "Metadata" / "Event")) {
      if (entry.path().extension() == ".xml") return entry.path().filename().string();
    }
    return std::string();
  }();
  ASSERT_FALSE(event.empty());
  const std::string relative = "Metadata/Event/" + event;
  const fs::path backups =
      target_ / std::string(fmod::BACKUP_FOLDER_NAME) / "2025-01-01T00-00-00-000Z";
  // Plays the backup that the cut-off apply made before it overwrote the event.
  write_file(backups / relative, "the event before the cut-off apply");
  fmod::UndoRecord record;
  record.projectPath = target_.native();
  // The record says what the apply wrote. The file in the project holds neither that text nor the
  // backup's, so it counts as edited since.
  record.overwrites = {{relative, {fmod::content_of_bytes("the event as the apply wrote it")}}};
  ASSERT_TRUE(fmod::write_undo_record(backups, record).has_value());
  // Read before the apply, to prove afterwards that the file was not touched.
  const auto before = read_file(target_ / relative);

  CommandDriver driver;
  // Sent without a plan id and without earlier analyses, so no cached plan takes part.
  Json reply = envelope_of(driver.call(
      "fmod_apply_migration", apply_args(target_, donor_, output_, "direct", std::nullopt)));
  EXPECT_EQ(reply["success"], false);
  // The whole message is compared: the relative path of the edited file, the advice, then the full
  // path of the record.
  EXPECT_EQ(reply["error"], std::string(fmod::RESTORE_CHANGED_FILES_ERROR) + relative +
                                std::string(fmod::RESTORE_CHANGED_FILES_ADVICE) +
                                (backups / std::string(fmod::UNDO_RECORD_FILE_NAME)).string() +
                                std::string(fmod::RESTORE_ADVICE_END));
  EXPECT_EQ(read_file(target_ / relative), before);
  // The record must survive the refusal and still be found as unfinished.
  EXPECT_EQ(fmod::find_unfinished_undo_records(target_), std::vector<fs::path>{backups});
}

TEST(MainRoadReal, EachRealPair) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  const fs::path real = real_fixtures_root();
  // Each pair names the target first and the donor second.
  const std::pair<const char*, const char*> pairs[] = {
      {"pt-recreation-2026", "pt-recreation-2023"},
      {"subnautica-mod-2024", "subnautica-mod-2023"},
  };
  std::size_t ran = 0;
  for (const auto& [target, donor] : pairs) {
    // A pair with either half absent is passed over; the counter below notices when none were run.
    if (!fs::exists(real / target) || !fs::exists(real / donor)) continue;
    SCOPED_TRACE(target);
    // A fresh folder for each pair keeps one copy's output away from the next.
    TempDir out;
    // Real projects carry no modder's dates, so only the whole-project scope brings anything.
    run_main_road(real / target, real / donor, out.path(), "aggressive");
    // A fatal assertion inside run_main_road leaves only that function, so the pair is still
    // counted and the next one still runs.
    ran += 1;
  }
  // A renamed pair would otherwise pass here without checking anything.
  if (ran == 0 && running_in_ci()) FAIL() << "none of the real pairs was found under " << real;
  // Reached only outside CI, because FAIL() returns from the test. There, absent pairs give a skip
  // and not a failure.
  if (ran == 0) GTEST_SKIP() << "none of the real pairs was found under " << real;
}

}  // namespace
}  // namespace tolvaric::testing
