/*
 * Builds the pair of FMOD projects on disk that the apply tests run against, with helpers that
 * plan over it and judge the outcome. make_small_pair derives a target and a donor from one base
 * definition, writes both and reads their inventories back. planned and plan_of then turn paths
 * inside that pair into a plan, so the pair has to be on disk first. The tree functions walk a
 * folder to show whether it changed, and ProgressLog gathers the records that
 * expect_apply_progress compares with a written-out list.
 */
#include "apply_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>
#include <string_view>

#include "fixturegen/project_def.h"
#include "fixturegen/project_writer.h"
#include "fmod/analyze/project_reader.h"
#include "fmod/mod/cancellation.h"

namespace tolvaric::fmod::apply_testing {
namespace fs = std::filesystem;
using fixturegen::ProjectBuilder;

std::map<std::string, std::string> tree_snapshot(const fs::path& root) {
  std::map<std::string, std::string> snapshot;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const std::string relative = fs::relative(it->path(), root).generic_string();
    // Links are tested first because is_directory follows them: a link to a folder would otherwise
    // be recorded as a folder and its target text lost.
    if (it->is_symlink()) {
      snapshot[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      // Folders get an entry of their own so that an empty one, made or removed, still changes the
      // map.
      snapshot[relative + "/"] = "";
    } else {
      snapshot[relative] = tolvaric::testing::read_file(it->path());
    }
  }
  return snapshot;
}

std::uint64_t tree_checksum(const fs::path& root) {
  // FNV-1a over a canonical listing: names in byte order, each with its kind, time and bytes.
  std::uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](std::string_view bytes) {
    for (const unsigned char c : bytes) {
      hash ^= c;
      hash *= 1099511628211ull;
    }
    hash ^= 0xff;  // ends every field, so that "ab" + "c" and "a" + "bc" differ
    hash *= 1099511628211ull;
  };
  // Directory iteration has no fixed order, so the entries are sorted by name before hashing;
  // otherwise the same tree could give two numbers.
  std::map<std::string, fs::path> entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    entries.emplace(fs::relative(it->path(), root).generic_string(), it->path());
  }
  for (const auto& [relative, path] : entries) {
    struct stat metadata {};
    // lstat describes a link itself, not what it points to, so a dangling link can be hashed too.
    EXPECT_EQ(::lstat(path.c_str(), &metadata), 0) << path;
    mix(relative);
    // st_mode holds the file type and the permission bits, so a changed permission alters the
    // number even when the bytes stay the same.
    mix(std::to_string(metadata.st_mode) + " " + std::to_string(metadata.st_mtim.tv_sec) + "." +
        std::to_string(metadata.st_mtim.tv_nsec));
    if (S_ISREG(metadata.st_mode)) mix(tolvaric::testing::read_file(path));
    if (S_ISLNK(metadata.st_mode)) mix(fs::read_symlink(path).string());
  }
  return hash;
}

std::string event_file(const std::string& id) {
  return fixturegen::event_file_path(id);
}
std::string audio_file_file(const std::string& id) {
  return fixturegen::audio_file_file_path(id);
}

namespace {

// A failed read is recorded as a test failure and gives an empty inventory, so the caller gets a
// non-null pointer either way.
std::shared_ptr<const ProjectInventory> read_inventory(const fs::path& root, const char* label) {
  CancelFlag cancel{false};
  auto inventory = read_project_inventory(root.string(), label, {}, {}, cancel);
  EXPECT_TRUE(inventory.has_value()) << inventory.error();
  if (!inventory) return std::make_shared<ProjectInventory>();
  return std::make_shared<const ProjectInventory>(std::move(*inventory));
}

}  // namespace

SmallPair make_small_pair(const fs::path& folder) {
  SmallPair pair;
  // Both projects start from this definition, which is why the ids taken here name the same events
  // and audio files in target and donor.
  ProjectBuilder base(21, "Game");
  const std::string bank = base.bank("Sfx");
  const std::string sfx = base.folder_path("Sfx");
  const std::string music = base.folder_path("Music");
  const std::string shot_audio = base.audio_file("sfx/shot.wav", 300);
  const std::string step_audio = base.audio_file("sfx/step.wav", 200);
  const std::string theme_audio = base.audio_file("music/theme.wav", 400);
  pair.shot_id = base.event("Shot", sfx, {.bank_ids = {bank}, .audio_file_ids = {shot_audio}});
  pair.step_id = base.event("Step", sfx, {.bank_ids = {bank}, .audio_file_ids = {step_audio}});
  pair.theme_id = base.event("Theme", music, {.bank_ids = {bank}, .audio_file_ids = {theme_audio}});

  ProjectBuilder target(base.def(), "game-update");
  // Step changes in the target alone and Shot, further down, in the donor alone, so neither event
  // is edited on both sides.
  target.def().find_event(pair.step_id)->revision = 1;
  pair.new_id = target.event("New", sfx, {.bank_ids = {bank}, .audio_file_ids = {step_audio}});

  ProjectBuilder donor(base.def(), "user");
  // The bus and the audio file are made first because the edits to Shot and the new event refer to
  // their ids.
  pair.user_bus_id = donor.bus("UserBus");
  pair.mod_audio_id = donor.audio_file("sfx/shot_mod.wav", 250);
  auto* shot = donor.def().find_event(pair.shot_id);
  shot->revision = 5;
  shot->audio_file_ids.push_back(pair.mod_audio_id);
  shot->output_bus_id = pair.user_bus_id;
  pair.mine_id = donor.event(
      "Mine", sfx,
      {.bank_ids = {bank}, .audio_file_ids = {shot_audio}, .output_bus_id = pair.user_bus_id});
  // Byte order puts B.wav before _x.wav and a.wav, while an order that ignores case puts a.wav
  // before B.wav, so these names tell the two apart.
  donor.data_file("Assets/extra/_x.wav", 64);
  donor.data_file("Assets/extra/a.wav", 65);
  donor.data_file("Assets/extra/B.wav", 66);

  pair.target = folder / "target";
  pair.donor = folder / "donor";
  auto written_target = fixturegen::write_project(target.def(), pair.target);
  EXPECT_TRUE(written_target.has_value()) << written_target.error();
  auto written_donor = fixturegen::write_project(donor.def(), pair.donor);
  EXPECT_TRUE(written_donor.has_value()) << written_donor.error();
  pair.target_inventory = read_inventory(pair.target, "target");
  pair.donor_inventory = read_inventory(pair.donor, "donor");
  return pair;
}

PlanOperation planned(const SmallPair& pair, OperationKind kind, std::string source,
                      std::string destination, std::vector<std::string> event_paths,
                      std::optional<bool> patch) {
  PlanOperation operation;
  operation.operationKind = kind;
  operation.sourceKind = SourceKind::DonorDirectAsset;
  std::error_code error;
  const fs::path source_path = pair.donor / source;
  // With an error code, a missing file counts as not regular instead of throwing, and the size is
  // then left unset.
  if (fs::is_regular_file(source_path, error)) operation.sourceSize = fs::file_size(source_path);
  const fs::path destination_path = pair.target / destination;
  operation.destinationExists = fs::is_regular_file(destination_path, error);
  if (operation.destinationExists) operation.destinationSize = fs::file_size(destination_path);
  // The moves come last because both paths above are built from these strings.
  operation.sourceRelativePath = std::move(source);
  operation.destinationRelativePath = std::move(destination);
  operation.eventPaths = std::move(event_paths);
  operation.eventXmlPatch = patch;
  return operation;
}

std::shared_ptr<MigrationPlan> plan_of(const SmallPair& pair,
                                       std::vector<PlanOperation> operations) {
  auto plan = std::make_shared<MigrationPlan>();
  plan->id = "fmod-plan-2025-03-07T14-00-00-000Z";
  plan->createdAt = "2025-03-07T14:00:00.000Z";
  plan->targetProjectPath = pair.target.string();
  plan->donorProjectPath = pair.donor.string();
  for (std::size_t i = 0; i < operations.size(); ++i)
    operations[i].id = "op-" + std::to_string(i + 1);
  plan->operations = std::move(operations);
  // The samples are a copy, so a test that later clears the operations leaves the samples and the
  // summary count as they were.
  plan->operationSamples = plan->operations;
  plan->summary.operations = plan->operations.size();
  return plan;
}

struct ProgressLog::State {
  mutable std::mutex lock;
  std::vector<Progress> records;
};

ProgressLog::ProgressLog() : state_(std::make_shared<State>()) {}

ProgressCallback ProgressLog::callback() {
  // The callback holds the state itself and not the ProgressLog, so it stays usable after the log
  // object is gone.
  return [state = state_](Progress record) {
    std::lock_guard guard(state->lock);
    state->records.push_back(std::move(record));
  };
}

std::vector<Progress> ProgressLog::records() const {
  std::lock_guard guard(state_->lock);
  return state_->records;
}

std::vector<Progress> ProgressLog::workflow(const std::string& name) const {
  std::vector<Progress> out;
  // records() returns a copy made under the lock, so moving entries out of it leaves the log
  // intact.
  for (Progress& record : records()) {
    if (record.workflow == name) out.push_back(std::move(record));
  }
  return out;
}

void expect_apply_progress(const std::vector<Progress>& records,
                           const std::vector<ExpectedProgress>& expected,
                           std::uint64_t stageCount) {
  // Both lists are indexed together below, so a difference in length has to end the comparison
  // here.
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    const Progress& r = records[i];
    const ExpectedProgress& e = expected[i];
    EXPECT_EQ(r.label, "apply");
    EXPECT_EQ(r.stageKey, e.key);
    EXPECT_EQ(r.phase, e.phase);
    EXPECT_EQ(r.stageIndex, e.index);
    EXPECT_EQ(r.stageCount, stageCount);
    EXPECT_EQ(r.current, e.current);
    EXPECT_EQ(r.total, e.total);
    EXPECT_EQ(r.detail, e.detail);
    EXPECT_EQ(r.done, e.done);
    EXPECT_EQ(r.percent, e.percent);
    EXPECT_EQ(r.overallPercent, e.overall);
  }
}

}  // namespace tolvaric::fmod::apply_testing
