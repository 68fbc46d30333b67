#include "fmod/project_files/project_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

TEST(ObjectFileStem, OnlyIdsThatNameOneFileInTheFolder) {
  struct Case {
    std::string id;
    bool safe;
  };
  const Case cases[] = {
      {"{0b1a2c3d-0000-4000-8000-000000000001}", true},
      {"plain", true},
      {"a.b", true},
      {".hidden", true},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {"a..b", false},
      {"{a}..", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:x", false},
      {std::string("a\0b", 3), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_safe_object_file_stem(c.id), c.safe) << c.id;
    const auto file = object_metadata_file("/p/Metadata/AudioFile", c.id);
    EXPECT_EQ(file.has_value(), c.safe) << c.id;
    if (file) {
      EXPECT_EQ(*file, fs::path("/p/Metadata/AudioFile") / (c.id + ".xml"));
    }
  }
}

TEST(PathInsideProject, RefusesPathsThatLeaveTheProject) {
  TempDir dir;
  const fs::path project = dir / "project";
  testing::write_file(project / "Assets" / "a.wav", "");
  testing::write_file(dir / "outside" / "secret.wav", "");
  fs::create_directory_symlink(dir / "outside", project / "Assets" / "linked");
  fs::create_directory_symlink(project / "Assets", project / "inner_link");

  struct Case {
    const char* relative;
    bool inside;
  };
  const Case cases[] = {
      {"Assets/a.wav", true},
      {"Assets/missing.wav", true},  // existence is the caller's question
      {"Assets/../Assets/a.wav", true},
      {"Assets/./a.wav", true},
      {"inner_link/a.wav", true},  // a link that stays inside is harmless
      {"Assets/../../outside/secret.wav", false},
      {"../project/Assets/a.wav", false},
      {"/etc/passwd", false},
      {"Assets/linked/secret.wav", false},
      {"Assets/linked/missing.wav", false},
  };
  for (const auto& c : cases) {
    const auto path = path_inside_project(project, c.relative);
    EXPECT_EQ(path.has_value(), c.inside) << c.relative;
    if (path) {
      EXPECT_EQ(*path, project / c.relative);
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
