// The page's road when the projects change on disk between the analyses and the plan: the plan
// built from the inventories the window keeps is the one fresh analyses would give.

#include "fmod/project_files/read_record.h"
#include "lib/engine_fixture.h"
#include "lib/fake_host.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/test_support.h"

namespace tolvaric::testing {
namespace {

namespace fs = std::filesystem;

class StaleInventoryRoad : public ScenarioPairTest {
 protected:
  void analyse(CommandDriver& driver) {
    for (const auto& [path, label] : {std::pair{target_, "target"}, std::pair{donor_, "donor"}}) {
      ASSERT_EQ(
          envelope_of(driver.call("fmod_analyze_project", analyze_args(path, label)))["success"],
          true);
    }
  }
  Json plan(CommandDriver& driver) {
    Json planned =
        envelope_of(driver.call("fmod_create_plan", Json{{"targetProjectPath", target_.string()},
                                                         {"donorProjectPath", donor_.string()},
                                                         {"eventSelection", nullptr},
                                                         {"scope", "aggressive"}}
                                                        .dump()));
    EXPECT_EQ(planned["success"], true) << planned.dump().substr(0, 400);
    return planned["plan"];
  }
};

// The target's AudioFile files that hold the donor's bytes are rewritten, after the analyses, to
// other bytes of the same size under their old times: the plan replaces every one of them, as a
// plan from fresh analyses does.
TEST_F(StaleInventoryRoad, FilesChangedSinceTheAnalysesAreJudgedByTheirBytesNow) {
  // The analyses record only files that stood unchanged for a while before they were read.
  std::this_thread::sleep_for(std::chrono::nanoseconds(fmod::SETTLED_CHANGE_NS) +
                              std::chrono::milliseconds(100));
  CommandDriver kept;
  analyse(kept);
  const Json before = plan(kept);

  std::vector<std::string> changed;
  for (const auto& entry : fs::directory_iterator(target_ / "Metadata" / "AudioFile")) {
    const fs::path donor_file = donor_ / "Metadata" / "AudioFile" / entry.path().filename();
    if (!fs::exists(donor_file)) continue;
    std::string bytes = read_file(entry.path());
    if (bytes != read_file(donor_file) || bytes.empty() || bytes.back() != '\n') continue;
    bytes.back() = ' ';
    struct stat seen {};
    ASSERT_EQ(::stat(entry.path().c_str(), &seen), 0);
    write_file(entry.path(), bytes);
    const struct timespec times[2] = {seen.st_atim, seen.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), times, 0), 0);
    changed.push_back("Metadata/AudioFile/" + entry.path().filename().string());
  }
  ASSERT_FALSE(changed.empty());

  const Json stale = plan(kept);
  CommandDriver fresh_driver;
  analyse(fresh_driver);
  const Json fresh = plan(fresh_driver);
  EXPECT_EQ(stale["summary"], fresh["summary"]);
  EXPECT_EQ(stale["operationSamples"], fresh["operationSamples"]);
  EXPECT_GT(stale["summary"]["operations"].get<std::uint64_t>(),
            before["summary"]["operations"].get<std::uint64_t>());
  EXPECT_EQ(stale["summary"]["operations"].get<std::uint64_t>() -
                before["summary"]["operations"].get<std::uint64_t>(),
            before["summary"]["skippedUnchanged"].get<std::uint64_t>() -
                stale["summary"]["skippedUnchanged"].get<std::uint64_t>());
}

}  // namespace
}  // namespace tolvaric::testing
