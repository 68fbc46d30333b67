#include "fmod/project_files/changed_objects.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t BASE = 1700000000000;

TEST(ChangedMetadataObjects, WhichFilesCount) {
  testing::TempDir dir;
  const auto meta = dir / "Metadata";
  struct File {
    const char* path;
    std::int64_t time;
  } files[] = {
      {"Bank/{changed}.xml", BASE + 86400000},
      {"Bank/{same}.xml", BASE},
      {"Bank/{edge-before}.xml", BASE - 2000},
      {"Bank/{just-before}.xml", BASE - 2001},
      {"Bank/{edge-after}.xml", BASE + 500 + 2000},
      {"Bank/{just-after}.xml", BASE + 500 + 2001},
      {"Bank/notes.txt", BASE + 86400000},
      {"Event/{e}.xml", BASE + 86400000},
      {"AudioFile/{a}.xml", BASE + 86400000},
      {"MixerView/{m}.xml", BASE + 86400000},
      {"ProfilerSession/{p}.xml", BASE + 86400000},
      {"VCA/{v}.XML", BASE - 86400000},
      {"Mixer.xml", BASE + 86400000},
      {"Master.xml", BASE},
      {"Workspace.xml", BASE + 86400000},
      {"workspace.xml", BASE + 86400000},
      {"Tags.txt", BASE + 86400000},
  };
  for (const auto& f : files) {
    testing::write_file(meta / f.path, "<objects/>");
    testing::set_mtime_ms(meta / f.path, f.time);
  }
  // A linked folder is not followed, a linked file at the top is.
  fs::create_directories(dir / "elsewhere");
  testing::write_file(dir / "elsewhere/{x}.xml", "");
  testing::set_mtime_ms(dir / "elsewhere/{x}.xml", BASE + 86400000);
  fs::create_directory_symlink(dir / "elsewhere", meta / "Linked");

  CancelFlag cancel{false};
  auto changed = collect_changed_metadata_objects(dir.path(), double(BASE), 500.0, cancel);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& c : *changed)
    got.emplace_back(c.relativePath, c.folder);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"Metadata/Bank/{changed}.xml", "Bank"},
                     {"Metadata/Bank/{just-after}.xml", "Bank"},
                     {"Metadata/Bank/{just-before}.xml", "Bank"},
                     {"Metadata/Mixer.xml", "Mixer.xml"},
                     {"Metadata/VCA/{v}.XML", "VCA"},
                     {"Metadata/workspace.xml", "workspace.xml"},
                 }));
}

TEST(ChangedMetadataObjects, CancelAndMissingFolders) {
  testing::TempDir dir;
  CancelFlag cancel{true};
  // Nothing to list: nothing tests the flag.
  auto none = collect_changed_metadata_objects(dir.path(), double(BASE), 0.0, cancel);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
  fs::create_directories(dir / "Metadata");
  EXPECT_TRUE(collect_changed_metadata_objects(dir.path(), double(BASE), 0.0, cancel).has_value());
  testing::write_file(dir / "Metadata/Master.xml", "");
  auto cancelled = collect_changed_metadata_objects(dir.path(), double(BASE), 0.0, cancel);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "FMOD_CANCELLED");
}

}  // namespace
}  // namespace tolvaric::fmod
