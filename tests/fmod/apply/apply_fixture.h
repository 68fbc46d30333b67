#pragma once
// A small new/old project pair for apply tests, hand-built plans over it, and whole-tree
// snapshots to prove what an apply did or did not touch.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/progress.h"
#include "fmod/plan_records/plan_records.h"

namespace tolvaric::fmod::apply_testing {

using tolvaric::testing::read_file;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

// Relative path -> bytes of every regular file, and "<dir>/" entries for every folder. Links are
// recorded as "-> target".
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

// One number over every entry's relative path, kind, bytes and modification time (to the
// nanosecond): equal before and after exactly when nothing in the tree was touched.
std::uint64_t tree_checksum(const std::filesystem::path& root);

// The pair:
// - both share Sfx/Shot, Sfx/Step and Music/Theme from one base version;
// - the new project updated Sfx/Step and added Sfx/New;
// - the old project edited Sfx/Shot (another volume, a second audio file Assets/sfx/shot_mod.wav,
//   routed to the user's bus "UserBus"), made the user event Sfx/Mine (also on "UserBus") and
//   holds three extra assets Assets/extra/{_x,a,B}.wav.
struct SmallPair {
  std::filesystem::path target;
  std::filesystem::path donor;
  std::string shot_id, step_id, theme_id, new_id, mine_id, user_bus_id, mod_audio_id;
  std::shared_ptr<const ProjectInventory> target_inventory;
  std::shared_ptr<const ProjectInventory> donor_inventory;
};

// Writes the pair under folder/target and folder/donor and reads both inventories.
SmallPair make_small_pair(const std::filesystem::path& folder);

std::string event_file(const std::string& id);
std::string audio_file_file(const std::string& id);

// An operation with its sizes and destinationExists read from the two projects as a plan would.
PlanOperation planned(const SmallPair& pair, OperationKind kind, std::string source,
                      std::string destination, std::vector<std::string> event_paths = {},
                      std::optional<bool> patch = std::nullopt);

// A plan over the pair with these operations, numbered "op-1", ... in the given order.
std::shared_ptr<MigrationPlan> plan_of(const SmallPair& pair,
                                       std::vector<PlanOperation> operations);

// Collects progress records from any thread.
class ProgressLog {
 public:
  ProgressLog();
  ProgressCallback callback();
  std::vector<Progress> records() const;
  // Only the records of one workflow.
  std::vector<Progress> workflow(const std::string& name) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What every apply test over the small pair starts from: the pair in a fresh folder, the job's
// cancellation and a log of its progress.
class SmallPairTest : public ::testing::Test {
 protected:
  void SetUp() override { pair_ = make_small_pair(dir_.path()); }

  TempDir dir_;
  SmallPair pair_;
  JobCancellation job_;
  ProgressLog log_;
};

// One expected progress record of an apply's workflow.
struct ExpectedProgress {
  const char* key;
  const char* phase;
  std::uint64_t index, current;
  std::optional<std::uint64_t> total;
  std::optional<std::string> detail;
  std::optional<bool> done;
  std::optional<std::uint64_t> percent;
  std::uint64_t overall;
};

// Holds the "apply" records to the expected ones, field by field and in order.
void expect_apply_progress(const std::vector<Progress>& records,
                           const std::vector<ExpectedProgress>& expected, std::uint64_t stageCount);

// The generated pair of `seed` made once for a whole suite of direct applies, and a fresh copy of
// its new project for each test to apply into.
template <std::uint64_t seed>
class GeneratedPairSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    auto pair = fixturegen::make_scenario_pair(dir_->path() / "pair", seed);
    ASSERT_TRUE(pair.has_value()) << pair.error();
    target_ = pair->target.root;
    donor_ = pair->donor.root;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::filesystem::path fresh_target(const std::string& name) {
    const std::filesystem::path copy = dir_->path() / name;
    std::filesystem::copy(target_, copy, std::filesystem::copy_options::recursive);
    return copy;
  }

  static inline TempDir* dir_ = nullptr;
  static inline std::filesystem::path target_;
  static inline std::filesystem::path donor_;
};

}  // namespace tolvaric::fmod::apply_testing
