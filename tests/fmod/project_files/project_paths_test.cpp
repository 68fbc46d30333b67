#include "fmod/project_files/project_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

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

TEST(LexicalJoin, ResolvesDotsWithoutTouchingTheDisk) {
  struct Case {
    const char* root;
    const char* relative;
    const char* expected;
  };
  const Case cases[] = {
      {"/proj", "Metadata/a.xml", "/proj/Metadata/a.xml"},
      {"/proj", "../proj/Metadata/./a.xml", "/proj/Metadata/a.xml"},
      {"/proj", "Metadata\\Event\\a.xml", "/proj/Metadata/Event/a.xml"},
      {"/proj", "", "/proj"},
      {"/", "../../x", "/x"},
      {"/proj", "/etc/passwd", "/etc/passwd"},
      {"rel", "../../x", "../x"},
      {"/proj/", "a//b/", "/proj/a/b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lexical_join(c.root, c.relative), fs::path(c.expected))
        << c.root << " + " << c.relative;
  }
}

TEST(PathStartsWith, ComparesWholeComponentsExactly) {
  struct Case {
    const char* path;
    const char* root;
    bool inside;
  };
  const Case cases[] = {
      {"/p/Proj/a", "/p/Proj", true},       {"/p/Proj", "/p/Proj", true},
      {"/p/Proj/", "/p/Proj", true},        {"/p/Proj2/a", "/p/Proj", false},
      {"/p/proj/a", "/p/Proj", false},      {"/p/Proj/../Other", "/p/Proj", false},
      {"/p/Proj/x/../y", "/p/Proj/", true}, {"/p", "/p/Proj", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_starts_with(c.path, c.root), c.inside) << c.path;
}

// Every way a text can try to leave its project, against one small project on disk.
TEST(ResolveProjectPath, JoinsInsideTheProjectAndRefusesEveryWayOut) {
  TempDir dir;
  const fs::path project = dir / "project";
  const std::string not_utf8 = "\xFF\xFE.wav";
  write_file(project / "Assets/a.wav", "");
  write_file(project / "Assets" / not_utf8, "");
  write_file(project / "Metadata/Event/a.xml", "<x/>");
  write_file(dir / "outside/secret.wav", "secret");
  fs::create_directory_symlink(dir / "outside", project / "Assets/linked");
  fs::create_directory_symlink("../..", project / "Assets/up");  // relative, leads to dir
  fs::create_directory_symlink(project / "Assets", project / "inner_link");
  fs::create_directory_symlink("../Assets", project / "Metadata/inner_rel");
  fs::create_symlink(dir / "outside/secret.wav", project / "Metadata/link.xml");
  fs::create_symlink(dir / "nowhere/new.wav", project / "dangling_out");
  fs::create_symlink("../nowhere", project / "dangling_rel_out");
  fs::create_symlink("Assets/not-yet.wav", project / "dangling_in");
  fs::create_symlink("loop_b", project / "loop_a");
  fs::create_symlink("loop_a", project / "loop_b");
  fs::create_directory_symlink(project, dir / "ProjLink");
  const fs::path lexical = "/p/Proj";  // not on disk: only the text decides

  struct Case {
    fs::path root;
    std::string relative;
    std::optional<fs::path> expected;  // none: refused
  };
  const std::optional<fs::path> refused;
  const Case cases[] = {
      // plain names, existing or not
      {project, "Assets/a.wav", project / "Assets/a.wav"},
      {project, "Assets/missing.wav", project / "Assets/missing.wav"},
      {project, "Missing/folder/file.xml", project / "Missing/folder/file.xml"},
      {project, "Assets/a.wav/deeper", project / "Assets/a.wav/deeper"},
      // "." and ".."
      {project, "Assets/../Assets/a.wav", project / "Assets/a.wav"},
      {project, "Assets/./a.wav", project / "Assets/a.wav"},
      {project, "./Assets//a.wav", project / "Assets/a.wav"},
      {project, "..", refused},
      {project, "../project/Assets/a.wav", refused},  // out and back in by name is still out
      {project, "Assets/../../outside/secret.wav", refused},
      {lexical, "../Proj/Metadata/a.xml", refused},
      {lexical, "../Other/a.xml", refused},
      {lexical, "../proj/a.xml", refused},  // a sibling that differs only in case is another folder
      {lexical, "a/../../Proj2/b", refused},
      {lexical, "..", refused},
      // rooted texts
      {project, "/etc/passwd", refused},
      {project, "/", refused},
      {project, (project / "Assets/a.wav").string(), refused},
      {lexical, "/p/Proj/x.xml", refused},
      {lexical, "\\Metadata\\a.xml", refused},
      // "\" separates like "/"
      {project, "Metadata\\Event\\a.xml", project / "Metadata/Event/a.xml"},
      {lexical, "Metadata\\a.xml", lexical / "Metadata/a.xml"},
      {project, "Assets\\..\\..\\outside\\secret.wav", refused},
      // links that stay inside
      {project, "inner_link/a.wav", project / "inner_link/a.wav"},
      {project, "Metadata/inner_rel/a.wav", project / "Metadata/inner_rel/a.wav"},
      {project, "Assets/up/project/Assets/a.wav", project / "Assets/up/project/Assets/a.wav"},
      {dir / "ProjLink", "Metadata/Event/a.xml", dir / "ProjLink/Metadata/Event/a.xml"},
      {dir / "ProjLink", "inner_link/a.wav", dir / "ProjLink/inner_link/a.wav"},
      // links that lead out
      {project, "Assets/linked", refused},
      {project, "Assets/linked/secret.wav", refused},
      {project, "Assets/linked/not-yet-there.wav", refused},
      {project, "Metadata/link.xml", refused},
      {project, "Assets/up/outside/secret.wav", refused},
      {dir / "ProjLink", "Assets/linked/secret.wav", refused},
      // dangling links decide where a new file would be created
      {project, "dangling_out", refused},
      {project, "dangling_out/x.wav", refused},
      {project, "dangling_rel_out", refused},
      {project, "dangling_in", project / "dangling_in"},
      // loops: where they land cannot be known
      {project, "loop_a", refused},
      {project, "loop_b/x.wav", refused},
      // the project itself
      {project, "", project},
      {project, ".", project},
      {project, "./", project},
      {lexical, "", lexical},
      {"rel/Proj", "Metadata/a.xml", "rel/Proj/Metadata/a.xml"},
      {"rel/Proj", "../x", refused},
      // names are bytes
      {project, "Assets/" + not_utf8, project / "Assets" / not_utf8},
      {project, not_utf8 + "/../..", refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string() + " + " + c.relative);
    const auto result = resolve_project_path(c.root, c.relative);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(result->native(), c.expected->native());
    } else {
      ASSERT_FALSE(result.has_value()) << *result;
      EXPECT_EQ(result.error(), std::string(PATH_OUTSIDE_PROJECT) + c.relative);
      EXPECT_EQ(result.error(), "Caminho fora do projeto bloqueado: " + c.relative);
    }
  }
}

TEST(ResolveProjectPath, RefusesAPathBelowAFolderThatCannotBeSearched) {
  TempDir dir;
  const fs::path project = dir / "project";
  write_file(project / "Assets/locked/a.wav", "");
  ASSERT_TRUE(resolve_project_path(project, "Assets/locked/a.wav").has_value());
  testing::UnreadableFile locked(project / "Assets/locked");
  if (!locked.locked()) GTEST_SKIP() << "the folder stays searchable for this user";
  // Whether a.wav is a link cannot be seen from here.
  EXPECT_FALSE(resolve_project_path(project, "Assets/locked/a.wav").has_value());
  EXPECT_EQ(resolve_project_path(project, "Assets/other.wav"), project / "Assets/other.wav");
}

TEST(ProjectPathResolver, AgreesWithResolveProjectPathOnceItsFoldersAreRemembered) {
  TempDir dir;
  const fs::path root = dir / "Proj";
  write_file(root / "Metadata/Event/a.xml", "<x/>");
  write_file(root / "Metadata/Event/b.xml", "12345");
  fs::create_directories(root / "Metadata/Folder.xml");
  write_file(dir / "Outside/secret.xml", "secret");
  fs::create_directory_symlink(dir / "Outside", root / "Assets");
  fs::create_symlink(dir / "Outside/secret.xml", root / "Metadata/link.xml");
  fs::create_symlink(root / "Metadata/Event/b.xml", root / "Metadata/inside-link.xml");
  fs::create_directory_symlink(root / "Metadata", root / "Inner");
  fs::create_directory_symlink(dir / "Outside", root / "Metadata/Event/Out");

  struct Case {
    const char* relative;
    bool accepted;
    std::optional<std::uint64_t> size;  // of the regular file there, links followed
  };
  // Folders proved real early (Metadata, Metadata/Event) must not vouch for a link met later
  // below or beside them.
  const Case cases[] = {
      {"Metadata/Event/b.xml", true, 5},
      {"Metadata/Event/a.xml", true, 4},
      {"Metadata/Event/missing.xml", true, std::nullopt},
      {"Metadata/Folder.xml", true, std::nullopt},
      {"Metadata/inside-link.xml", true, 5},
      {"Inner/Event/b.xml", true, 5},
      {"Metadata/Event/Out/secret.xml", false, std::nullopt},
      {"Metadata/Event/Out", false, std::nullopt},
      {"Assets/secret.xml", false, std::nullopt},
      {"Metadata/link.xml", false, std::nullopt},
      {"Missing/folder/file.xml", true, std::nullopt},
      {"Metadata/Event/b.xml/deeper", true, std::nullopt},
      {"./Metadata//Event/../Event/b.xml", true, 5},
      {"Metadata\\Event\\b.xml", true, 5},
      {"../Proj/Metadata/Event/b.xml", false, std::nullopt},
      {"../Outside/secret.xml", false, std::nullopt},
      {"", true, std::nullopt},
  };
  const ProjectPathResolver resolver(root);
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.relative) + " round " + std::to_string(round));
      const auto expected = resolve_project_path(root, c.relative);
      EXPECT_EQ(resolver.resolve(c.relative), expected);
      EXPECT_EQ(expected.has_value(), c.accepted);
      const auto size = resolver.regular_file_size(c.relative);
      if (c.accepted) {
        ASSERT_TRUE(size.has_value()) << size.error();
        EXPECT_EQ(*size, c.size);
      } else {
        ASSERT_FALSE(size.has_value());
        EXPECT_EQ(size.error(), std::string("Caminho fora do projeto bloqueado: ") + c.relative);
      }
    }
  }
}

}  // namespace
}  // namespace tolvaric::fmod
