// The listings, ids and copy over the real FMOD Studio projects shared with the team.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/project_files/tree_copy.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<fs::path> real_projects() {
  std::vector<fs::path> projects;
  for (const char* name :
       {"pt-recreation-2023", "pt-recreation-2026", "subnautica-mod-2023", "subnautica-mod-2024"}) {
    projects.push_back(testing::real_fixtures_root() / name);
  }
  return projects;
}

TEST(RealProjects, ObjectIdsHoldEveryFileStemAndEveryReference) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  for (const auto& project : real_projects()) {
    SCOPED_TRACE(project.filename().string());
    CancelFlag cancel{false};
    auto ids = collect_project_object_ids(project, cancel);
    ASSERT_TRUE(ids.has_value()) << ids.error();
    for (const char* folder : {"Event", "AudioFile"}) {
      const auto files = list_xml_files(project / "Metadata" / folder);
      ASSERT_FALSE(files.empty()) << folder;
      for (const auto& file : files)
        EXPECT_TRUE(ids->contains(file.stem().string())) << file;
    }
    // A saved project refers only to objects it holds: every reference of a mixer or
    // workspace file resolves.
    for (const auto& file : list_xml_files(project / "Metadata")) {
      auto text = read_text_lossy(file);
      ASSERT_TRUE(text.has_value()) << file;
      for (const auto& reference : collect_external_references(*text, false)) {
        EXPECT_TRUE(ids->contains(reference.id)) << file << " " << reference.relationship;
      }
    }
  }
}

std::map<std::string, std::pair<std::string, std::int64_t>> file_state(const fs::path& root) {
  std::map<std::string, std::pair<std::string, std::int64_t>> state;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
    struct stat metadata {};
    EXPECT_EQ(::lstat(it->path().c_str(), &metadata), 0);
    std::pair<std::string, std::int64_t> entry{"<folder>", 0};
    if (!S_ISDIR(metadata.st_mode)) {
      entry = {testing::read_file(it->path()),
               metadata.st_mtim.tv_sec * 1'000'000'000LL + metadata.st_mtim.tv_nsec};
    }
    state[fs::relative(it->path(), root).string()] = std::move(entry);
  }
  return state;
}

TEST(RealProjects, CopyIsByteIdenticalWithTheSameTimes) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  for (const auto& project : real_projects()) {
    SCOPED_TRACE(project.filename().string());
    TempDir dir;
    const fs::path destination = dir / "copy";
    CancelFlag cancel{false};
    std::atomic<std::uint64_t> last_total{0};
    auto copied =
        copy_project_tree(project, destination, cancel,
                          [&](std::uint64_t, std::uint64_t total) { last_total = total; });
    ASSERT_TRUE(copied.has_value()) << copied.error();
    const auto expected = file_state(project);
    EXPECT_EQ(file_state(destination), expected);
    EXPECT_GT(last_total.load(), 900u);

    // A second copy onto the same destination is refused before anything is written.
    auto again = copy_project_tree(project, destination, cancel, {});
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), destination.string() + ": File exists");
    EXPECT_EQ(file_state(destination), expected);
  }
}

TEST(RealProjects, CancelDuringTheCopy) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  for (const auto& project : real_projects()) {
    SCOPED_TRACE(project.filename().string());
    TempDir dir;
    CancelFlag cancel{false};
    auto copied =
        copy_project_tree(project, dir / "copy", cancel, [&](std::uint64_t done, std::uint64_t) {
          if (done >= 250) cancel = true;
        });
    ASSERT_FALSE(copied.has_value());
    EXPECT_EQ(copied.error(), "FMOD_CANCELLED");
    // What was copied before the request is complete and stays.
    std::size_t kept = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "copy")) {
      if (!entry.is_regular_file()) continue;
      const fs::path relative = fs::relative(entry.path(), dir / "copy");
      EXPECT_EQ(testing::read_file(entry.path()), testing::read_file(project / relative));
      ++kept;
    }
    EXPECT_GE(kept, 250u);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
