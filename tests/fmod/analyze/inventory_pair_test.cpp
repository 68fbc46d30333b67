// Two projects read side by side reach the caller as two reads one after the other would: the
// same inventories, the first read's records, then the second's, and the first failure in turn.
#include "fmod/analyze/inventory_pair.h"
#include "common/test_support.h"
#include "fixturegen/scenario.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace tolvaric::fmod {
namespace {

// The record `between` adds.
Progress marker_record() {
  Progress marker;
  marker.phase = "between";
  return marker;
}

// Records from any thread, each as its JSON text; `between` adds a marker record.
class RecordLog {
 public:
  ProgressCallback callback() {
    return [this](Progress record) {
      std::lock_guard lock(mutex_);
      lines_.push_back(progress_to_json(record).dump());
    };
  }
  void between() { callback()(marker_record()); }
  // The records before and after the marker, each part sorted (within one read, records sent
  // from its workers arrive in no fixed order).
  std::pair<std::vector<std::string>, std::vector<std::string>> parts() const {
    const std::string marker = progress_to_json(marker_record()).dump();
    const auto at = std::find(lines_.begin(), lines_.end(), marker);
    std::vector<std::string> before(lines_.begin(), at);
    std::vector<std::string> after(at == lines_.end() ? at : at + 1, lines_.end());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    return {before, after};
  }
  bool has_marker() const {
    const std::string marker = progress_to_json(marker_record()).dump();
    return std::find(lines_.begin(), lines_.end(), marker) != lines_.end();
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class InventoryPairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pair = fixturegen::make_scenario_pair(dir_.path() / "pair", 7);
    ASSERT_TRUE(pair.has_value()) << pair.error();
    target_ = pair->target.root.string();
    donor_ = pair->donor.root.string();
    missing_ = (dir_.path() / "missing").string();
  }

  // The reference: two reads in turn, the marker between them when the first succeeded.
  std::expected<InventoryPair, std::string> in_turn(const InventoryRead& first,
                                                    const InventoryRead& second, RecordLog& log) {
    const CancelFlag cancel{false};
    auto a = read_project_inventory(first.path, first.label, log.callback(), first.options, cancel);
    if (!a) return std::unexpected(a.error());
    log.between();
    auto b =
        read_project_inventory(second.path, second.label, log.callback(), second.options, cancel);
    if (!b) return std::unexpected(b.error());
    return InventoryPair{std::move(*a), std::move(*b)};
  }

  std::expected<InventoryPair, std::string> side_by_side(const InventoryRead& first,
                                                         const InventoryRead& second,
                                                         RecordLog& log) {
    const CancelFlag cancel{false};
    return read_inventory_pair(first, second, log.callback(), cancel, [&log] { log.between(); });
  }

  testing::TempDir dir_;
  std::string target_;
  std::string donor_;
  std::string missing_;
};

// The target and donor pair is read with the labels and options of the reads in turn (the donor
// with its dates).
TEST_F(InventoryPairTest, InventoriesAndRecordsAreThoseOfTwoReadsInTurn) {
  const InventoryRead target{target_, "target", {}};
  const InventoryRead donor{donor_, "donor", {.collectDates = true}};
  RecordLog expected_log;
  const auto expected = in_turn(target, donor, expected_log);
  ASSERT_TRUE(expected.has_value()) << expected.error();
  RecordLog log;
  const CancelFlag cancel{false};
  const auto read =
      read_target_and_donor(target_, donor_, log.callback(), cancel, [&log] { log.between(); });
  ASSERT_TRUE(read.has_value()) << read.error();

  EXPECT_EQ(inventory_payload_json(read->first), inventory_payload_json(expected->first));
  EXPECT_EQ(inventory_payload_json(read->second), inventory_payload_json(expected->second));
  const auto [before, after] = log.parts();
  const auto [expected_before, expected_after] = expected_log.parts();
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(before, expected_before);
  EXPECT_EQ(after, expected_after);
}

TEST_F(InventoryPairTest, TheFirstFailureInTurnIsTheResult) {
  struct Case {
    const char* name;
    bool firstMissing;
    bool secondMissing;
  };
  for (const Case& c :
       {Case{"first", true, false}, Case{"second", false, true}, Case{"both", true, true}}) {
    SCOPED_TRACE(c.name);
    const InventoryRead first{c.firstMissing ? missing_ : target_, "target", {}};
    const InventoryRead second{c.secondMissing ? missing_ : donor_, "donor", {}};
    RecordLog expected_log;
    const auto expected = in_turn(first, second, expected_log);
    ASSERT_FALSE(expected.has_value());
    RecordLog log;
    const auto read = side_by_side(first, second, log);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), expected.error());
    // A failed first read sends no record of the second and never reaches `between`.
    EXPECT_EQ(log.has_marker(), expected_log.has_marker());
    EXPECT_EQ(log.parts(), expected_log.parts());
  }
}

}  // namespace
}  // namespace tolvaric::fmod
