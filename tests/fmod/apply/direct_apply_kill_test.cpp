// A direct apply killed part way (SIGKILL from its own progress callback, in a child process)
// and then run again: the second apply first puts the project back from the undo record of the
// first, then migrates it, so the project ends exactly as one uninterrupted apply leaves it, and
// its manifest lists every file.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

#include "apply_fixture.h"
#include "fixturegen/scenario.h"
#include "fmod/apply/apply_migration.h"
#include "fmod/apply/execute_apply.h"
#include "fmod/apply/output_folders.h"
#include "fmod/apply/undo_record.h"
#include "support/json.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using namespace apply_testing;

// The project without what differs by the apply's time stamp alone: the backup folders and the
// manifests, which carry the stamp in their names.
std::map<std::string, std::string> project_files(const fs::path& root) {
  auto files = tree_snapshot(root);
  std::erase_if(files, [](const auto& entry) {
    return entry.first.starts_with(BACKUP_FOLDER_NAME) ||
           entry.first.starts_with("kwelb-fmod-migration-manifest-");
  });
  return files;
}

// The paths whose entries differ between two snapshots (a readable failure, unlike the bytes).
std::vector<std::string> differing_paths(const std::map<std::string, std::string>& a,
                                         const std::map<std::string, std::string>& b) {
  std::vector<std::string> paths;
  for (const auto& [path, bytes] : a) {
    const auto other = b.find(path);
    if (other == b.end() || other->second != bytes) paths.push_back(path);
  }
  for (const auto& [path, bytes] : b) {
    if (!a.contains(path)) paths.push_back(path);
  }
  return paths;
}

// Destination -> whether the apply backed it up, from the manifest.
std::map<std::string, bool> manifest_files(const ApplyResult& result) {
  std::map<std::string, bool> files;
  const Json manifest = Json::parse(read_file(result.manifestPath));
  for (const Json& record : manifest["copiedFiles"]) {
    files[record["destinationRelativePath"].get<std::string>()] =
        record.contains("backupRelativePath");
  }
  return files;
}

class DirectApplyKill : public GeneratedPairSuite<7> {
 protected:
  static ApplyRequest direct_request(const fs::path& target) {
    ApplyRequest request;
    request.applyMode = ApplyMode::Direct;
    request.targetProjectPath = target.string();
    request.donorProjectPath = donor_.string();
    request.scope = "aggressive";
    return request;
  }
};

// Runs a direct apply in a child process that kills itself with SIGKILL at the first progress
// record for which `kill_here` holds; true when the child died that way.
bool killed_apply(const ApplyRequest& request,
                  const std::function<bool(const Progress&)>& kill_here) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    JobCancellation job;
    const ProgressCallback progress = [&](Progress record) {
      if (kill_here(record)) ::kill(::getpid(), SIGKILL);
    };
    (void)apply_migration(request, nullptr, progress, job);
    ::_exit(3);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(DirectApplyKill, ARerunAfterAKillEndsAsOneWholeApply) {
  const fs::path reference = fresh_target("reference");
  JobCancellation reference_job;
  const auto whole = apply_migration(direct_request(reference), nullptr, {}, reference_job);
  ASSERT_TRUE(whole.has_value()) << whole.error();
  const auto expected_files = project_files(reference);
  const auto expected_manifest = manifest_files(*whole);
  const std::uint64_t n = whole->planSummary.operations;
  ASSERT_GT(n, 4u);
  // The pair's plan both overwrites and creates files, so a restore has both to undo.
  ASSERT_TRUE(std::ranges::any_of(expected_manifest, [](const auto& f) { return f.second; }));
  ASSERT_TRUE(std::ranges::any_of(expected_manifest, [](const auto& f) { return !f.second; }));

  struct KillPoint {
    const char* name;
    std::string stage;
    std::uint64_t current;
  };
  const std::vector<KillPoint> points = {
      {"before the first file", "apply-files", 0},
      {"after the first file", "apply-files", 1},
      {"half way", "apply-files", n / 2},
      {"after the last file", "apply-files", n},
      {"during the validation", "validate-output", 1},
  };
  for (const KillPoint& point : points) {
    SCOPED_TRACE(point.name);
    const fs::path target = fresh_target(std::string("killed ") + point.name);
    const auto before = project_files(target);
    ASSERT_TRUE(killed_apply(direct_request(target), [&](const Progress& p) {
      return p.workflow == "apply" && p.stageKey == point.stage && p.current == point.current;
    }));
    // The kill left its record behind, and no manifest.
    ASSERT_EQ(find_unfinished_undo_records(target).size(), 1u);
    if (point.current > 0) {
      EXPECT_FALSE(differing_paths(project_files(target), before).empty());
    }

    ProgressLog log;
    JobCancellation job;
    const auto rerun = apply_migration(direct_request(target), nullptr, log.callback(), job);
    ASSERT_TRUE(rerun.has_value()) << rerun.error();
    EXPECT_THAT(differing_paths(project_files(target), expected_files), ::testing::IsEmpty());
    EXPECT_EQ(manifest_files(*rerun), expected_manifest);
    EXPECT_TRUE(find_unfinished_undo_records(target).empty());

    // The restore came first and was reported as such.
    const auto records = log.workflow("apply");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front().stageKey, std::string(RESTORE_STAGE_KEY));
    EXPECT_EQ(records.front().phase, std::string(RESTORE_PHASE));
    std::size_t restore_records = 0;
    for (const Progress& p : records)
      restore_records += p.stageKey == std::string(RESTORE_STAGE_KEY);
    EXPECT_GE(restore_records, 2u);
  }
}

TEST_F(DirectApplyKill, AnUnfinishedRecordThatCannotBeReadStopsTheApplyUntouched) {
  const fs::path target = fresh_target("broken record");
  const fs::path backups = target / BACKUP_FOLDER_NAME / "2025-01-01T00-00-00-000Z";
  tolvaric::testing::write_file(backups / std::string(UNDO_RECORD_FILE_NAME), R"({"state":"wri)");
  const auto before = tree_snapshot(target);
  JobCancellation job;
  const auto result = apply_migration(direct_request(target), nullptr, {}, job);
  ASSERT_FALSE(result.has_value());
  EXPECT_THAT(result.error(),
              ::testing::StartsWith(std::string(INTERRUPTED_APPLY_NOT_RESTORED_ERROR)));
  EXPECT_EQ(tree_snapshot(target), before);
}

// The user went on working after the kill: they edited, in place, a file the cut-off apply had
// rewritten and one it had created. The next direct apply overwrites and deletes nothing: it
// stops, names both files, and leaves the whole project (backups included) as it found it.
TEST_F(DirectApplyKill, EditsAfterTheKillStopTheRerunWithNothingChanged) {
  const fs::path target = fresh_target("edited after the kill");
  const auto before = project_files(target);
  ASSERT_TRUE(killed_apply(direct_request(target), [&](const Progress& p) {
    return p.workflow == "apply" && p.stageKey == "validate-output" && p.current == 1;
  }));
  std::string rewritten;
  std::string created;
  for (const std::string& path : differing_paths(project_files(target), before)) {
    // Folders, and the staged files of writes the kill cut off, are no files of the user's.
    if (path.ends_with("/") || path.find(".kwelb-tmp-") != std::string::npos) continue;
    if (before.contains(path) && rewritten.empty()) rewritten = path;
    if (!before.contains(path) && created.empty()) created = path;
  }
  ASSERT_FALSE(rewritten.empty());
  ASSERT_FALSE(created.empty());
  for (const std::string& path : {rewritten, created}) {
    std::ofstream(target / path, std::ios::app) << "<!-- the user's edit -->";
  }
  const auto edited = tree_snapshot(target);

  JobCancellation job;
  const auto rerun = apply_migration(direct_request(target), nullptr, {}, job);
  ASSERT_FALSE(rerun.has_value());
  EXPECT_THAT(rerun.error(), ::testing::StartsWith(std::string(RESTORE_CHANGED_FILES_ERROR)));
  EXPECT_THAT(rerun.error(), ::testing::HasSubstr(rewritten));
  EXPECT_THAT(rerun.error(), ::testing::HasSubstr(created));
  EXPECT_THAT(rerun.error(), ::testing::HasSubstr(std::string(UNDO_RECORD_FILE_NAME)));
  EXPECT_EQ(tree_snapshot(target), edited);
}

// A project shared with its backups folder, whose record says "writing" and lists every file of
// the project as created by the apply and the read-me as overwritten: a direct apply of the
// receiver deletes and overwrites nothing, whether the record is of the earlier form (names only)
// or of the current one (with the files' true contents, written for the sender's folder).
TEST_F(DirectApplyKill, ARecordThatCameWithTheProjectRemovesNothing) {
  for (const bool earlier_form : {true, false}) {
    SCOPED_TRACE(earlier_form ? "earlier form" : "current form");
    const fs::path target = fresh_target(earlier_form ? "shared, earlier" : "shared, current");
    const fs::path backups = target / BACKUP_FOLDER_NAME / "2025-01-01T00-00-00-000Z";
    const fs::path record_file = backups / std::string(UNDO_RECORD_FILE_NAME);
    UndoRecord record;
    record.projectPath = "/home/whoever/shared project";
    for (const auto& [path, bytes] : tree_snapshot(target)) {
      if (path.ends_with("/") || path == "Readme.md") continue;
      record.creates.push_back({path, {content_of_bytes(bytes)}});
    }
    ASSERT_GT(record.creates.size(), 10u);
    tolvaric::testing::write_file(backups / "Readme.md", "whatever the sender put here");
    record.overwrites.push_back({"Readme.md", {}});
    if (fs::exists(target / "Readme.md")) {
      record.overwrites.back().written.push_back(content_of_bytes(read_file(target / "Readme.md")));
    }
    std::string expected_error;
    if (earlier_form) {
      Json old = Json::object();
      old["state"] = "writing";
      old["overwrites"] = Json::array({"Readme.md"});
      old["creates"] = Json::array();
      for (const UndoEntry& entry : record.creates)
        old["creates"].push_back(entry.path);
      old["folders"] = Json::array();
      tolvaric::testing::write_file(record_file, old.dump());
      expected_error = std::string(RESTORE_OLD_RECORD_ERROR) + record_file.string() +
                       std::string(RESTORE_ADVICE_END);
    } else {
      ASSERT_TRUE(write_undo_record(backups, record).has_value());
      expected_error = std::string(RESTORE_RECORD_MISMATCH_ERROR) + "/home/whoever/shared project" +
                       std::string(RESTORE_RECORD_MISMATCH_ADVICE) + record_file.string() +
                       std::string(RESTORE_ADVICE_END);
    }
    const auto before = tree_snapshot(target);

    JobCancellation job;
    const auto result = apply_migration(direct_request(target), nullptr, {}, job);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), expected_error);
    EXPECT_EQ(tree_snapshot(target), before);
  }
}

// An internal fault past the commit point (here a progress receiver that throws while the files
// are written) puts the project back, and the apply's error says so instead of the fault leaving
// the engine with the user none the wiser.
TEST_F(DirectApplyKill, AnInternalFaultMidApplySaysTheProjectWasRestored) {
  const fs::path target = fresh_target("internal fault");
  const auto before = project_files(target);
  JobCancellation job;
  const ProgressCallback progress = [](Progress p) {
    if (p.workflow == "apply" && p.stageKey == "apply-files" && p.current == 3) {
      throw std::runtime_error("a fault of the receiver");
    }
  };
  std::expected<ApplyResult, std::string> result;
  ASSERT_NO_THROW(result = apply_migration(direct_request(target), nullptr, progress, job));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "a fault of the receiver " + std::string(PROJECT_RESTORED_NOTE));
  EXPECT_THAT(differing_paths(project_files(target), before), ::testing::IsEmpty());
  EXPECT_TRUE(find_unfinished_undo_records(target).empty());
}

}  // namespace
}  // namespace tolvaric::fmod
