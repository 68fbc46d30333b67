#include "fmod/apply/execute_apply.h"
#include "support/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "apply_fixture.h"
#include "fmod/apply/apply_files.h"
#include "fmod/apply/output_folders.h"
#include "fmod/apply/target_copy.h"
#include "fmod/apply/undo_record.h"
#include "fmod/apply/written_content.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* STAMP = "2025-03-07T14-05-09-123Z";

class ExecuteApply : public SmallPairTest {
 protected:
  ApplyContext context(std::shared_ptr<MigrationPlan> plan, bool direct) {
    ApplyContext c;
    c.direct = direct;
    c.reporter = make_apply_progress_reporter(log_.callback(), direct);
    c.targetRoot = pair_.target;
    c.donorRoot = pair_.donor;
    c.cancel = &job_;
    c.plan = std::move(plan);
    c.targetInventory = pair_.target_inventory;
    c.donorInventory = pair_.donor_inventory;
    c.progress = log_.callback();
    c.stamp = STAMP;
    c.applyMode = direct ? ApplyMode::Direct : ApplyMode::Copy;
    if (direct) {
      c.appliedRoot = pair_.target;
      c.backupRoot = backup_root_for(pair_.target, STAMP);
    } else {
      fs::create_directories(dir_ / "out");
      c.appliedRoot = dir_ / "out" / (std::string(MIGRATION_OUTPUT_PREFIX) + STAMP);
    }
    return c;
  }

  // The edited Shot transplanted, its new audio file and asset, and the user's own event.
  std::vector<PlanOperation> user_work() const {
    const std::string shot = event_file(pair_.shot_id);
    const std::string mine = event_file(pair_.mine_id);
    const std::string audio = audio_file_file(pair_.mod_audio_id);
    return {planned(pair_, OperationKind::DirectAsset, "Assets/sfx/shot_mod.wav",
                    "Assets/sfx/shot_mod.wav"),
            planned(pair_, OperationKind::AudiofileMetadata, audio, audio),
            planned(pair_, OperationKind::UserObject, mine, mine),
            planned(pair_, OperationKind::EventXml, shot, shot, {"Sfx/Shot"}, true)};
  }

  static std::vector<std::string> written_destinations(const ApplyResult& result) {
    const Json manifest = Json::parse(read_file(result.manifestPath));
    std::vector<std::string> destinations;
    for (const Json& record : manifest["copiedFiles"])
      destinations.push_back(record["destinationRelativePath"]);
    return destinations;
  }
};

TEST_F(ExecuteApply, CopyModeWritesInKindThenNameOrderAndLeavesBothProjectsUntouched) {
  const auto target_before = tree_snapshot(pair_.target);
  const auto donor_before = tree_snapshot(pair_.donor);
  std::vector<PlanOperation> operations = user_work();
  for (const char* name : {"B", "_x", "a"}) {
    const std::string path = std::string("Assets/extra/") + name + ".wav";
    operations.push_back(planned(pair_, OperationKind::DirectAsset, path, path));
  }
  const ApplyContext c = context(plan_of(pair_, operations), false);
  ApplyTrace trace;
  const auto result = execute_apply(c, &trace);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(trace.createdAppliedRoot);

  EXPECT_EQ(tree_snapshot(pair_.target), target_before);
  EXPECT_EQ(tree_snapshot(pair_.donor), donor_before);
  EXPECT_EQ(result->appliedProjectPath, c.appliedRoot.string());
  EXPECT_EQ(result->applyMode, ApplyMode::Copy);
  EXPECT_EQ(result->backupRootPath, std::nullopt);
  EXPECT_EQ(result->manifestPath, (c.appliedRoot / "kwelb-fmod-migration-manifest.json").string());
  EXPECT_FALSE(apply_result_json(*result).contains("backupRootPath"));
  EXPECT_THAT(written_destinations(*result),
              ElementsAre(event_file(pair_.shot_id), event_file(pair_.mine_id),
                          audio_file_file(pair_.mod_audio_id), "Assets/extra/_x.wav",
                          "Assets/extra/a.wav", "Assets/extra/B.wav", "Assets/sfx/shot_mod.wav"));
  for (const char* copied : {"Assets/extra/B.wav", "Assets/sfx/shot_mod.wav"}) {
    EXPECT_EQ(read_file(c.appliedRoot / copied), read_file(pair_.donor / copied)) << copied;
  }
  // Everything of the new project is in the copy, the rewritten event and the new files aside.
  const auto copy = tree_snapshot(c.appliedRoot);
  for (const auto& [path, bytes] : target_before) {
    if (path == event_file(pair_.shot_id)) continue;
    ASSERT_TRUE(copy.contains(path)) << path;
    EXPECT_EQ(copy.at(path), bytes) << path;
  }

  const MigrationValidation& v = result->validation;
  EXPECT_EQ(v.transplantedEventCount, 1u);
  EXPECT_EQ(v.transplantedEventsExactMatch, 1u);
  EXPECT_THAT(v.transplantedEventsDifferentFromExpectedXml, IsEmpty());
  EXPECT_EQ(v.transplantedEventsMatchingDonorSound, 1u);
  EXPECT_THAT(v.addedUserEventPaths, ElementsAre("Sfx/Mine"));
  EXPECT_THAT(v.addedEventPaths, IsEmpty());
  EXPECT_THAT(v.missingEventPaths, IsEmpty());
  EXPECT_TRUE(v.eventSurfaceUnchanged);
  EXPECT_EQ(v.targetEventCount, 4u);
  EXPECT_EQ(v.outputEventCount, 5u);
  EXPECT_EQ(v.identicalFilesSkipped, 0u);
  EXPECT_EQ(v.verifiedOutputFiles, 7u);
  // The user event still routes to a bus the new project lacks; the transplanted Shot took the
  // new project's routing.
  EXPECT_THAT(v.transplantedEventsWithMissingReferences, ElementsAre("Sfx/Mine"));
}

TEST_F(ExecuteApply, ValidationSkipsRoutingOfTransplantedEventsOnly) {
  // The Shot keeps the old routing to the user's bus, which the new project lacks: a routing
  // reference of a transplanted event is not a finding, the same one of a user event is.
  const std::string shot = event_file(pair_.shot_id);
  const std::string mine = event_file(pair_.mine_id);
  const std::string audio = audio_file_file(pair_.mod_audio_id);
  auto plan =
      plan_of(pair_, {planned(pair_, OperationKind::EventXml, shot, shot, {"Sfx/Shot"}, true),
                      planned(pair_, OperationKind::AudiofileMetadata, audio, audio),
                      planned(pair_, OperationKind::UserObject, mine, mine)});
  plan->donorRoutingEvents = {"Sfx/Shot"};
  const ApplyContext c = context(plan, false);
  const auto result = execute_apply(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(read_file(c.appliedRoot / shot), HasSubstr(pair_.user_bus_id));
  EXPECT_EQ(result->validation.transplantedEventsExactMatch, 1u);
  EXPECT_THAT(result->validation.transplantedEventsWithMissingReferences, ElementsAre("Sfx/Mine"));

  // An id the plan knows to be defined inside another file counts as present.
  plan->nestedObjectIds = {pair_.user_bus_id};
  ApplyContext second = context(plan, false);
  second.appliedRoot = dir_ / "out" / "kwelb-fmod-migration-second";
  const auto known = execute_apply(second);
  ASSERT_TRUE(known.has_value()) << known.error();
  EXPECT_THAT(known->validation.transplantedEventsWithMissingReferences, IsEmpty());
}

TEST_F(ExecuteApply, ValidationListsATransplantedEventWhoseAudioFileWasNotBrought) {
  // The old Shot copied as it is refers to the user's new audio file; only when the plan brings
  // that file's metadata too does the output know the id. Its routing to the user's bus, which
  // the output lacks either way, is not a finding for a transplanted event.
  const std::string shot = event_file(pair_.shot_id);
  const std::string audio = audio_file_file(pair_.mod_audio_id);
  for (const bool with_audio_file : {false, true}) {
    SCOPED_TRACE(with_audio_file);
    std::vector<PlanOperation> operations = {
        planned(pair_, OperationKind::EventXml, shot, shot, {"Sfx/Shot"}, false)};
    if (with_audio_file)
      operations.push_back(planned(pair_, OperationKind::AudiofileMetadata, audio, audio));
    ApplyContext c = context(plan_of(pair_, operations), false);
    c.appliedRoot += with_audio_file ? "-with" : "-without";
    const auto result = execute_apply(c);
    ASSERT_TRUE(result.has_value()) << result.error();
    ASSERT_THAT(read_file(c.appliedRoot / shot), HasSubstr(pair_.mod_audio_id));
    if (with_audio_file) {
      EXPECT_THAT(result->validation.transplantedEventsWithMissingReferences, IsEmpty());
    } else {
      EXPECT_THAT(result->validation.transplantedEventsWithMissingReferences,
                  ElementsAre("Sfx/Shot"));
    }
  }
}

TEST_F(ExecuteApply, ValidationListsEventsTheOutputLostOrGained) {
  // The old user event's file written over the new project's Step: Step is gone from the output
  // and Mine appears, not as a user event since the plan did not bring it as one.
  const std::string mine = event_file(pair_.mine_id);
  const std::string step = event_file(pair_.step_id);
  auto plan = plan_of(pair_, {planned(pair_, OperationKind::DirectAsset, mine, step)});
  const auto result = execute_apply(context(plan, false));
  ASSERT_TRUE(result.has_value()) << result.error();
  const MigrationValidation& v = result->validation;
  EXPECT_THAT(v.missingEventPaths, ElementsAre("Sfx/Step"));
  EXPECT_THAT(v.addedEventPaths, ElementsAre("Sfx/Mine"));
  EXPECT_THAT(v.addedUserEventPaths, IsEmpty());
  EXPECT_FALSE(v.eventSurfaceUnchanged);
  EXPECT_EQ(v.outputEventCount, 4u);
  EXPECT_EQ(v.transplantedEventCount, 0u);
  const auto validate = log_.workflow("apply");
  ASSERT_GE(validate.size(), 3u);
  EXPECT_EQ(validate.back().detail, "surface-changed");
  EXPECT_EQ(validate.back().done, true);
}

TEST_F(ExecuteApply, IdenticalDestinationsAreCountedNotWritten) {
  const std::string theme = event_file(pair_.theme_id);
  // An event copied as it is and a plain copy, both of files the copy already holds.
  auto plan = plan_of(
      pair_,
      {planned(pair_, OperationKind::EventXml, theme, theme, {"Music/Theme"}),
       planned(pair_, OperationKind::DirectAsset, "Assets/sfx/shot.wav", "Assets/sfx/shot.wav")});
  const auto result = execute_apply(context(plan, false));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(written_destinations(*result), IsEmpty());
  EXPECT_EQ(result->validation.identicalFilesSkipped, 2u);
  EXPECT_EQ(result->validation.verifiedOutputFiles, 2u);
  EXPECT_EQ(result->validation.transplantedEventsExactMatch, 1u);
}

TEST_F(ExecuteApply, PlainCopyPlannedOverNothingIsWrittenEvenWhenIdentical) {
  // The plan saw no destination; an identical file that appeared since is overwritten anyway.
  PlanOperation operation = planned(pair_, OperationKind::DirectAsset, "Assets/sfx/shot_mod.wav",
                                    "Assets/sfx/shot_mod.wav");
  ASSERT_FALSE(operation.destinationExists);
  write_file(pair_.target / "Assets/sfx/shot_mod.wav",
             read_file(pair_.donor / "Assets/sfx/shot_mod.wav"));
  const auto result = execute_apply(context(plan_of(pair_, {operation}), false));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(written_destinations(*result), ElementsAre("Assets/sfx/shot_mod.wav"));
  EXPECT_EQ(result->validation.identicalFilesSkipped, 0u);
}

TEST_F(ExecuteApply, EventWithoutTargetRecordOrDestinationGetsTheDonorText) {
  // A patched event whose path the new project does not know, going to a file that does not
  // exist: the donor text is written as it is.
  const std::string mine = event_file(pair_.mine_id);
  auto plan =
      plan_of(pair_, {planned(pair_, OperationKind::EventXml, mine, mine, {"Sfx/Mine"}, true)});
  const ApplyContext c = context(plan, false);
  const auto result = execute_apply(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(written_destinations(*result), ElementsAre(mine));
  EXPECT_EQ(read_file(c.appliedRoot / mine), read_file(pair_.donor / mine));
  // The validation has no new-project record to compare with.
  EXPECT_THAT(result->validation.transplantedEventsDifferentFromExpectedXml,
              ElementsAre("Sfx/Mine"));
}

TEST_F(ExecuteApply, VanishedSourceIsPassedOverAndListedByTheValidation) {
  const std::string step = event_file(pair_.step_id);
  auto plan = plan_of(pair_, {planned(pair_, OperationKind::EventXml, "Metadata/Event/{gone}.xml",
                                      step, {"Sfx/Step"}, true),
                              planned(pair_, OperationKind::DirectAsset, "Assets/sfx/shot_mod.wav",
                                      "Assets/sfx/shot_mod.wav")});
  const auto result = execute_apply(context(plan, false));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(written_destinations(*result), ElementsAre("Assets/sfx/shot_mod.wav"));
  EXPECT_THAT(result->validation.transplantedEventsDifferentFromExpectedXml,
              ElementsAre("Sfx/Step"));
  EXPECT_EQ(result->validation.transplantedEventsExactMatch, 0u);
  std::vector<std::string> details;
  for (const Progress& record : log_.workflow("apply")) {
    if (record.stageKey == "apply-files" && record.detail) details.push_back(*record.detail);
  }
  EXPECT_THAT(details, ElementsAre(step, "Assets/sfx/shot_mod.wav"));
}

TEST_F(ExecuteApply, DirectModeBacksUpOverwrittenFilesAndCommitsTheJob) {
  const std::string shot = event_file(pair_.shot_id);
  const std::string shot_before = read_file(pair_.target / shot);
  const ApplyContext c = context(plan_of(pair_, user_work()), true);
  const auto result = execute_apply(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(job_.committed);

  const fs::path backups = pair_.target / "kwelb-fmod-migration-backups" / STAMP;
  EXPECT_EQ(result->backupRootPath, backups.string());
  EXPECT_EQ(
      result->manifestPath,
      (pair_.target / (std::string("kwelb-fmod-migration-manifest-") + STAMP + ".json")).string());
  EXPECT_EQ(read_file(backups / shot), shot_before);
  EXPECT_NE(read_file(pair_.target / shot), shot_before);
  EXPECT_FALSE(fs::exists(backups / "Assets"));  // new files have nothing to back up

  const Json manifest = Json::parse(read_file(result->manifestPath));
  EXPECT_EQ(manifest["backupRootPath"], backups.string());
  EXPECT_EQ(manifest["copiedFiles"][0]["backupRelativePath"], shot);
  EXPECT_EQ(manifest["copiedFiles"][0]["destinationRelativePath"], shot);
  for (std::size_t i = 1; i < manifest["copiedFiles"].size(); ++i)
    EXPECT_FALSE(manifest["copiedFiles"][i].contains("backupRelativePath"));
  // Validated against the backup, the rewritten event matches what the transplant should give.
  EXPECT_EQ(result->validation.transplantedEventsExactMatch, 1u);
}

TEST_F(ExecuteApply, DirectModeAfterNothingToBackUpStillNamesTheBackupRoot) {
  auto plan = plan_of(pair_, {planned(pair_, OperationKind::DirectAsset, "Assets/sfx/shot_mod.wav",
                                      "Assets/sfx/shot_mod.wav")});
  const auto result = execute_apply(context(plan, true));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->backupRootPath.has_value());
  EXPECT_TRUE(apply_result_json(*result).contains("backupRootPath"));
}

TEST_F(ExecuteApply, DirectModeCancelledBeforeTheCommitWritesNothing) {
  const auto before = tree_snapshot(pair_.target);
  job_.cancel = true;
  const auto result = execute_apply(context(plan_of(pair_, user_work()), true));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  EXPECT_FALSE(job_.committed);
  EXPECT_EQ(tree_snapshot(pair_.target), before);
}

TEST_F(ExecuteApply, DirectModeFailureAfterTheCommitRestoresTheProject) {
  // A folder where the last planned file should go makes the apply fail after it has already
  // rewritten an event, created files and folders and taken a backup.
  write_file(pair_.target / "Assets/zz/blocked.wav/inner.txt", "in the way");
  write_file(pair_.donor / "Assets/zz/blocked.wav", "new audio");
  std::vector<PlanOperation> operations = user_work();
  operations.push_back(
      planned(pair_, OperationKind::DirectAsset, "Assets/extra/a.wav", "Assets/newdir/a.wav"));
  operations.push_back(planned(pair_, OperationKind::AudioTableFile, "Assets/zz/blocked.wav",
                               "Assets/zz/blocked.wav"));
  const auto before = tree_snapshot(pair_.target);

  const auto result = execute_apply(context(plan_of(pair_, operations), true));
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("blocked.wav"));
  // The message says what became of the project.
  EXPECT_THAT(result.error(), ::testing::EndsWith(" O projeto foi restaurado a partir do backup."));
  EXPECT_TRUE(job_.committed);

  auto after = tree_snapshot(pair_.target);
  // The backups stay; everything else is as it was, byte for byte.
  std::erase_if(after, [](const auto& entry) {
    return entry.first.starts_with("kwelb-fmod-migration-backups");
  });
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::exists(pair_.target / "kwelb-fmod-migration-backups" / STAMP /
                         event_file(pair_.shot_id)));
}

// The files of a plan are worked on side by side before any is put in place. A folder standing
// where a planned file goes fails one operation in the middle of the apply order; files before it
// and after it (an overwritten one among them) were read, backed up and written beside their
// destinations by then.
class ApplyFailingPartWay : public ExecuteApply {
 protected:
  void SetUp() override {
    ExecuteApply::SetUp();
    write_file(pair_.target / "Assets/m/blocked.wav/inner.txt", "in the way");
    write_file(pair_.donor / "Assets/m/blocked.wav", "new audio");
  }

  std::vector<PlanOperation> operations() const {
    std::vector<PlanOperation> operations = user_work();
    operations.push_back(
        planned(pair_, OperationKind::DirectAsset, "Assets/m/blocked.wav", "Assets/m/blocked.wav"));
    // After the blocked file in the apply order: two overwritten files (and shot_mod.wav, made).
    operations.push_back(
        planned(pair_, OperationKind::DirectAsset, "Assets/extra/a.wav", "Assets/music/theme.wav"));
    operations.push_back(
        planned(pair_, OperationKind::DirectAsset, "Assets/extra/B.wav", "Assets/sfx/step.wav"));
    return operations;
  }

  static std::vector<std::string> temporary_files(const fs::path& root) {
    std::vector<std::string> found;
    for (const auto& [path, bytes] : tree_snapshot(root)) {
      if (path.find(".kwelb-tmp-") != std::string::npos) found.push_back(path);
    }
    return found;
  }
};

TEST_F(ApplyFailingPartWay, DirectModeRestoresEveryFileAndLeavesNoTemporaryFile) {
  const auto before = tree_snapshot(pair_.target);
  const ApplyContext c = context(plan_of(pair_, operations()), true);
  const auto result = execute_apply(c);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("blocked.wav"));
  EXPECT_THAT(result.error(), ::testing::EndsWith(" O projeto foi restaurado a partir do backup."));

  auto after = tree_snapshot(pair_.target);
  EXPECT_THAT(temporary_files(pair_.target), IsEmpty());
  std::erase_if(after, [](const auto& entry) {
    return entry.first.starts_with("kwelb-fmod-migration-backups");
  });
  EXPECT_EQ(after, before);
  const Json record = Json::parse(read_file(*c.backupRoot / std::string(UNDO_RECORD_FILE_NAME)));
  EXPECT_EQ(record["state"], "restored");
}

TEST_F(ApplyFailingPartWay, CopyModeStopsAtTheFailureAsOneFileAtATimeWould) {
  const ApplyContext c = context(plan_of(pair_, operations()), false);
  const auto result = execute_apply(c);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("blocked.wav"));

  // Everything before the failure in the apply order is in place, nothing after it.
  EXPECT_EQ(read_file(c.appliedRoot / event_file(pair_.mine_id)),
            read_file(pair_.donor / event_file(pair_.mine_id)));
  const std::string audio = audio_file_file(pair_.mod_audio_id);
  EXPECT_EQ(read_file(c.appliedRoot / audio), read_file(pair_.donor / audio));
  EXPECT_EQ(read_file(c.appliedRoot / "Assets/music/theme.wav"),
            read_file(pair_.target / "Assets/music/theme.wav"));
  EXPECT_EQ(read_file(c.appliedRoot / "Assets/sfx/step.wav"),
            read_file(pair_.target / "Assets/sfx/step.wav"));
  EXPECT_FALSE(fs::exists(c.appliedRoot / "Assets/sfx/shot_mod.wav"));
  EXPECT_TRUE(fs::is_directory(c.appliedRoot / "Assets/m/blocked.wav"));
  EXPECT_THAT(temporary_files(c.appliedRoot), IsEmpty());

  std::vector<std::string> details;
  for (const Progress& record : log_.workflow("apply")) {
    if (record.stageKey == "apply-files" && record.detail) details.push_back(*record.detail);
  }
  ASSERT_FALSE(details.empty());
  EXPECT_EQ(details.back(), audio);
}

// Every backup and new file is flushed, and each backup put in place, between the staging and the
// first replacement. A backup that cannot be put in place (a folder stands at its name) fails its
// operation there: the files before it are replaced, none after it, and the restore puts every one
// back, leaving no temporary file and no backup that is still a second name of a project file.
TEST_F(ApplyFailingPartWay, DirectModeBackupThatCannotBePutInPlaceRestoresEveryFile) {
  std::vector<PlanOperation> operations = user_work();
  operations.push_back(
      planned(pair_, OperationKind::DirectAsset, "Assets/extra/a.wav", "Assets/music/theme.wav"));
  operations.push_back(
      planned(pair_, OperationKind::DirectAsset, "Assets/extra/B.wav", "Assets/sfx/step.wav"));
  std::erase_if(operations, [](const PlanOperation& operation) {
    return operation.destinationRelativePath == "Assets/m/blocked.wav";
  });
  const ApplyContext c = context(plan_of(pair_, operations), true);
  write_file(*c.backupRoot / "Assets/music/theme.wav/inner.txt", "in the way");
  auto before = tree_snapshot(pair_.target);
  const auto outside_backups = [](std::map<std::string, std::string> files) {
    std::erase_if(files, [](const auto& entry) {
      return entry.first.starts_with("kwelb-fmod-migration-backups");
    });
    return files;
  };

  const auto result = execute_apply(c);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(), HasSubstr("theme.wav"));
  EXPECT_THAT(result.error(), ::testing::EndsWith(" O projeto foi restaurado a partir do backup."));
  // The failure came after files had been replaced.
  std::vector<std::string> committed;
  for (const Progress& record : log_.workflow("apply")) {
    if (record.stageKey == "apply-files" && record.detail) committed.push_back(*record.detail);
  }
  EXPECT_THAT(committed, ::testing::Not(IsEmpty()));

  const auto after = tree_snapshot(pair_.target);
  EXPECT_EQ(outside_backups(after), outside_backups(before));
  EXPECT_THAT(temporary_files(pair_.target), IsEmpty());
  for (const auto& [path, bytes] : after) {
    if (!path.starts_with("kwelb-fmod-migration-backups") || path.ends_with("/")) continue;
    const fs::path relative =
        fs::path(path).lexically_relative(c.backupRoot->lexically_relative(pair_.target));
    EXPECT_FALSE(same_file(pair_.target / path, pair_.target / relative)) << path;
  }
  const Json record = Json::parse(read_file(*c.backupRoot / std::string(UNDO_RECORD_FILE_NAME)));
  EXPECT_EQ(record["state"], "restored");
}

TEST_F(ExecuteApply, ADestinationWrittenTwiceEndsWithTheLaterFileAndKeepsTheFirstBackup) {
  const std::string theme = "Assets/music/theme.wav";
  const std::string original = read_file(pair_.target / theme);
  const ApplyContext c = context(
      plan_of(pair_, {planned(pair_, OperationKind::DirectAsset, "Assets/extra/a.wav", theme),
                      planned(pair_, OperationKind::DirectAsset, "Assets/extra/B.wav", theme)}),
      true);
  const auto result = execute_apply(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(pair_.target / theme), read_file(pair_.donor / "Assets/extra/B.wav"));
  EXPECT_EQ(read_file(*c.backupRoot / theme), original);
  const Json manifest = Json::parse(read_file(result->manifestPath));
  ASSERT_EQ(manifest["copiedFiles"].size(), 2u);
  for (const Json& record : manifest["copiedFiles"]) {
    EXPECT_EQ(record["destinationRelativePath"], theme);
    EXPECT_EQ(record["backupRelativePath"], theme);
  }
}

TEST_F(ExecuteApply, PathsLeavingAProjectAreRefused) {
  write_file(dir_ / "outside.wav", "outside");
  fs::create_directory_symlink(dir_.path(), pair_.donor / "Assets/escape");
  struct Case {
    const char* source;
    const char* destination;
    const char* refused;
  };
  for (const Case& c :
       {Case{"../outside.wav", "Assets/x.wav", "../outside.wav"},
        Case{"Assets/escape/outside.wav", "Assets/x.wav", "Assets/escape/outside.wav"},
        Case{"Assets/extra/a.wav", "Assets/../../x.wav", "Assets/../../x.wav"}}) {
    SCOPED_TRACE(c.source);
    PlanOperation operation;
    operation.operationKind = OperationKind::DirectAsset;
    operation.sourceRelativePath = c.source;
    operation.destinationRelativePath = c.destination;
    JobCancellation job;
    ApplyContext ctx = context(plan_of(pair_, {operation}), true);
    ctx.cancel = &job;
    const auto result = execute_apply(ctx);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::string("Caminho fora do projeto bloqueado: ") + c.refused);
  }
  EXPECT_FALSE(fs::exists(dir_ / "x.wav"));
}

// The undo record is put together from lookups made side by side: it must still list every file
// in the apply order (whatever the plan's order), the new folders deepest first, and leave out the
// operations whose source is gone.
TEST_F(ExecuteApply, DirectModeUndoRecordListsThePlannedFilesInTheApplyOrder) {
  std::vector<PlanOperation> operations;
  std::vector<std::string> overwrites;
  std::vector<std::string> creates;
  for (int i = 0; i < 48; ++i) {
    const std::string number = std::to_string(100 + i).substr(1);  // two digits
    const std::string source = "Assets/gen/f" + number + ".wav";
    write_file(pair_.donor / source, "new " + number);
    std::string destination;
    if (i % 3 == 0) {
      destination = "Assets/gen/f" + number + ".wav";
      write_file(pair_.target / destination, "old " + number);
      overwrites.push_back(destination);
    } else {
      destination = "Assets/new/d" + number + (i % 2 == 0 ? "/deep/f.wav" : "/f.wav");
      creates.push_back(destination);
    }
    operations.push_back(planned(pair_, OperationKind::DirectAsset, source, destination));
  }
  // Planned, then gone before the apply: neither overwritten nor created.
  write_file(pair_.donor / "Assets/gen/gone.wav", "gone");
  operations.push_back(
      planned(pair_, OperationKind::DirectAsset, "Assets/gen/gone.wav", "Assets/gone/f.wav"));
  fs::remove(pair_.donor / "Assets/gen/gone.wav");
  std::reverse(operations.begin(), operations.end());
  creates.push_back(std::string("kwelb-fmod-migration-manifest-") + STAMP + ".json");

  const ApplyContext c = context(plan_of(pair_, operations), true);
  const auto result = execute_apply(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  const Json record = Json::parse(read_file(*c.backupRoot / std::string(UNDO_RECORD_FILE_NAME)));
  EXPECT_EQ(record["state"], "finished");
  // Each entry with what was written there: the donor's bytes, and the manifest's own.
  const auto entries = [&](const char* key) {
    std::vector<std::string> paths;
    for (const Json& entry : record[key]) {
      const std::string path = entry["path"].get<std::string>();
      paths.push_back(path);
      const WrittenContent wrote = content_of_bytes(read_file(c.appliedRoot / path));
      EXPECT_EQ(entry["written"].size(), 1u) << path;
      EXPECT_EQ(entry["written"][0]["hash"], wrote.hash) << path;
      EXPECT_EQ(entry["written"][0]["size"], wrote.size) << path;
    }
    return paths;
  };
  EXPECT_EQ(entries("overwrites"), overwrites);
  EXPECT_EQ(entries("creates"), creates);
  EXPECT_EQ(record["projectPath"], c.appliedRoot.string());
  const auto folders = record["folders"].get<std::vector<std::string>>();
  ASSERT_FALSE(folders.empty());
  EXPECT_EQ(folders.back(), "Assets/new");
  EXPECT_EQ(folders.size(), 1 + 32 + 16u);  // Assets/new, every dNN, every dNN/deep
  for (std::size_t k = 1; k < folders.size(); ++k)
    EXPECT_GE(folders[k - 1].size(), folders[k].size()) << folders[k];
  EXPECT_TRUE(std::is_sorted(folders.begin(), folders.begin() + 16));  // the dNN/deep ones
  EXPECT_EQ(folders.front(), "Assets/new/d02/deep");
  EXPECT_EQ(std::count(folders.begin(), folders.end(), "Assets/gone"), 0);
}

// Of two paths leaving the project, the one first in the apply order is the one named, wherever
// the plan lists it and however many files lie between them.
TEST_F(ExecuteApply, TheFirstRefusedPathInTheApplyOrderRefusesTheApply) {
  std::vector<PlanOperation> operations;
  PlanOperation late;
  late.operationKind = OperationKind::DirectAsset;
  late.sourceRelativePath = "Assets/extra/a.wav";
  late.destinationRelativePath = "Assets/zz/../../../late.wav";
  operations.push_back(late);
  for (int i = 0; i < 40; ++i) {
    const std::string name = std::string("Assets/gen/f") + std::to_string(100 + i).substr(1);
    write_file(pair_.donor / (name + ".wav"), "new");
    operations.push_back(
        planned(pair_, OperationKind::DirectAsset, name + ".wav", name + "/x.wav"));
  }
  PlanOperation early = late;
  early.destinationRelativePath = "Assets/aa/../../../early.wav";
  operations.push_back(early);
  const auto before = tree_snapshot(pair_.target);
  const auto result = execute_apply(context(plan_of(pair_, operations), true));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Caminho fora do projeto bloqueado: Assets/aa/../../../early.wav");
  EXPECT_EQ(tree_snapshot(pair_.target), before);
}

TEST_F(ExecuteApply, BackupsAreNotTakenThroughALinkThatLeavesTheProject) {
  // The backup folder of the project is a link to a folder elsewhere: the first file to back up
  // is refused, the refusal names the backup folder, nothing lands outside, and the project is
  // put back as it was.
  fs::create_directories(dir_ / "elsewhere");
  fs::create_directory_symlink(dir_ / "elsewhere", pair_.target / "kwelb-fmod-migration-backups");
  const auto before = tree_snapshot(pair_.target);
  const std::string shot = event_file(pair_.shot_id);
  const auto result = execute_apply(context(plan_of(pair_, user_work()), true));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "Caminho fora do projeto bloqueado: kwelb-fmod-migration-backups");
  EXPECT_TRUE(fs::is_empty(dir_ / "elsewhere"));
  EXPECT_EQ(tree_snapshot(pair_.target), before);

  // A backup folder linked to a place inside the project is fine.
  fs::remove(pair_.target / "kwelb-fmod-migration-backups");
  fs::create_directories(pair_.target / "Backups");
  fs::create_directory_symlink(pair_.target / "Backups",
                               pair_.target / "kwelb-fmod-migration-backups");
  JobCancellation job;
  ApplyContext inside = context(plan_of(pair_, user_work()), true);
  inside.cancel = &job;
  const auto kept = execute_apply(inside);
  ASSERT_TRUE(kept.has_value()) << kept.error();
  EXPECT_TRUE(fs::is_regular_file(pair_.target / "Backups" / STAMP / shot));
}

TEST_F(ExecuteApply, ProgressRecordsOfASmallCopyApply) {
  auto plan = plan_of(
      pair_,
      {planned(pair_, OperationKind::DirectAsset, "Assets/extra/a.wav", "Assets/extra/a.wav"),
       planned(pair_, OperationKind::DirectAsset, "Assets/extra/B.wav", "Assets/extra/B.wav")});
  const ApplyContext c = context(plan, false);
  ASSERT_TRUE(execute_apply(c).has_value());
  const std::string applied = c.appliedRoot.string();
  std::uint64_t files = 0;
  for (const auto& [path, bytes] : tree_snapshot(pair_.target))
    files += path.ends_with("/") ? 0 : 1;
  const std::vector<ExpectedProgress> expected = {
      {"copy-target", "Copiando projeto novo", 4, 0, std::nullopt, applied, std::nullopt,
       std::nullopt, 50},
      {"copy-target", "Copiando projeto novo", 4, 0, files, applied, false, 0, 50},
      {"copy-target", "Copiando projeto novo", 4, files, files, applied, true, 100, 67},
      {"apply-files", "Aplicando arquivos planejados", 5, 0, 2, std::nullopt, std::nullopt, 0, 67},
      {"apply-files", "Aplicando arquivos planejados", 5, 1, 2, "Assets/extra/a.wav", false, 50,
       75},
      {"apply-files", "Aplicando arquivos planejados", 5, 2, 2, "Assets/extra/B.wav", true, 100,
       83},
      {"validate-output", "Validando copia migrada", 6, 0, 1, std::nullopt, std::nullopt, 0, 83},
      {"validate-output", "Validando copia migrada", 6, 1, 1, "surface", std::nullopt, 100, 100},
      {"validate-output", "Validando copia migrada", 6, 1, 1, "surface-ok", true, 100, 100},
  };
  expect_apply_progress(log_.workflow("apply"), expected, 6u);
  // The read-back reports as an analysis labelled "output".
  const auto analysis = log_.workflow("analysis");
  ASSERT_FALSE(analysis.empty());
  EXPECT_EQ(analysis.front().label, "output");
}

TEST_F(ExecuteApply, CancelDuringTheCopyLeavesTheErrorAndMarksTheFolderAsCreated) {
  job_.cancel = true;
  ApplyTrace trace;
  const ApplyContext c = context(plan_of(pair_, user_work()), false);
  const auto result = execute_apply(c, &trace);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "FMOD_CANCELLED");
  EXPECT_TRUE(trace.createdAppliedRoot);
}

TEST_F(ExecuteApply, ACopyFolderThatWasAlreadyThereIsNeitherUsedNorMarkedAsCreated) {
  // Someone made the folder between the choice of its name and the copy: the apply fails
  // without touching it, cancelled or not, and its caller must not remove it.
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled);
    JobCancellation job;
    job.cancel = cancelled;
    ApplyContext c = context(plan_of(pair_, user_work()), false);
    c.cancel = &job;
    write_file(c.appliedRoot / "mine.txt", "the user's");
    ApplyTrace trace;
    const auto result = execute_apply(c, &trace);
    ASSERT_FALSE(result.has_value());
    EXPECT_THAT(result.error(), HasSubstr(c.appliedRoot.string()));
    EXPECT_FALSE(trace.createdAppliedRoot);
    EXPECT_EQ(tree_snapshot(c.appliedRoot),
              (std::map<std::string, std::string>{{"mine.txt", "the user's"}}));
  }
}

}  // namespace
}  // namespace tolvaric::fmod
