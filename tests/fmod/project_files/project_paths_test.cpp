#include "fmod/project_files/project_paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
      {project, R"(Assets\..\..\outside\secret.wav)", refused},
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
      {"rel/Proj", "a/b/../../c/./d", "rel/Proj/c/d"},
      // roots with no name of their own
      {"/", "missing-top/x/../y.xml", "/missing-top/y.xml"},
      {"/", "missing-top/..", "/"},
      {"/", "..", refused},
      {".", "Metadata/a.xml", "Metadata/a.xml"},
      {".", "a/..", ""},
      {".", "../x", refused},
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

TEST(PlainRelativePath, OnlyNamesJoinedBySingleSlashes) {
  const std::pair<const char*, bool> cases[] = {
      {"a", true},        {"Metadata/Event/{e}.xml", true},
      {"a/.b/c..", true}, {"", false},
      {"/a", false},      {"a/", false},
      {"a//b", false},    {"./a", false},
      {"a/./b", false},   {"a/..", false},
      {"../a", false},    {"a\\b", false},
      {".", false},       {"..", false},
  };
  for (const auto& [text, plain] : cases)
    EXPECT_EQ(is_plain_relative_path(text), plain) << text;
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
      // The same places as texts above: a refusal names the text passed, not the first one.
      {"./Metadata/link.xml", false, std::nullopt},
      {"Metadata\\Event\\Out\\secret.xml", false, std::nullopt},
      // Names are exact: another case is another file.
      {"Metadata/Event/B.xml", true, std::nullopt},
      {"Missing/folder/file.xml", true, std::nullopt},
      {"Metadata/Event/b.xml/deeper", true, std::nullopt},
      {"./Metadata//Event/../Event/b.xml", true, 5},
      {"Metadata\\Event\\b.xml", true, 5},
      {"../Proj/Metadata/Event/b.xml", false, std::nullopt},
      {"../Outside/secret.xml", false, std::nullopt},
      {"Metadata/../../Proj/Metadata/Event/b.xml", false, std::nullopt},
      {"/Metadata/Event/b.xml", false, std::nullopt},
      {R"(\Metadata\Event\b.xml)", false, std::nullopt},
      {"", true, std::nullopt},
  };
  {
    const ProjectPathResolver resolver(root);
    // By the last round every folder on the way is held open.
    for (int round = 0; round < 3; ++round) {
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
        // Opening agrees too: the same file as opening the resolved path, or the same error.
        const auto opened = resolver.open_read_only(c.relative);
        ASSERT_EQ(opened.has_value(), c.accepted);
        if (!c.accepted) {
          EXPECT_EQ(opened.error(), expected.error());
          continue;
        }
        struct stat wanted {};
        if (::stat(expected->c_str(), &wanted) != 0) {
          const int error = errno;
          EXPECT_EQ(opened->fd(), -1);
          EXPECT_EQ(opened->error(), error);
          continue;
        }
        struct stat got {};
        ASSERT_GE(opened->fd(), 0) << opened->error();
        ASSERT_EQ(::fstat(opened->fd(), &got), 0);
        EXPECT_EQ(got.st_ino, wanted.st_ino);
        EXPECT_EQ(got.st_dev, wanted.st_dev);
      }
    }
  }
}

std::size_t open_descriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

// Files in folders held open and in folders past the most held: the same sizes, the same refusals
// of a link as the last name, the same files opened (in one call too, through name_in_known_folder)
// and no more descriptors than the bound, all given back with the resolver. Folders are held only
// from their second lookup on.
TEST(ProjectPathResolver, AnswersAlikeInFoldersHeldOpenAndPastTheMostHeld) {
  TempDir dir;
  const fs::path root = dir / "Proj";
  write_file(dir / "Outside/secret.wav", "secret");
  const std::size_t folders = ProjectPathResolver::MAX_HELD_FOLDERS + 40;
  for (std::size_t folder = 0; folder < folders; ++folder) {
    const fs::path path = root / "Assets" / ("f" + std::to_string(folder));
    write_file(path / "a.wav", std::string(folder + 1, 'a'));
    fs::create_symlink(dir / "Outside/secret.wav", path / "link.wav");
  }
  const std::size_t before = open_descriptors();
  {
    // A resolver made for one lookup holds its root open and no folder.
    const ProjectPathResolver once(root);
    ASSERT_TRUE(once.regular_file_size("Assets/f0/a.wav").has_value());
    EXPECT_EQ(open_descriptors(), before + 1);
  }
  {
    const ProjectPathResolver resolver(root);
    for (int round = 0; round < 2; ++round) {
      for (std::size_t folder = 0; folder < folders; ++folder) {
        const std::string name = "Assets/f" + std::to_string(folder);
        SCOPED_TRACE(name + " round " + std::to_string(round));
        const auto size = resolver.regular_file_size(name + "/a.wav");
        ASSERT_TRUE(size.has_value()) << size.error();
        EXPECT_EQ(*size, std::optional<std::uint64_t>(folder + 1));
        EXPECT_FALSE(resolver.regular_file_size(name + "/link.wav").has_value());
        const auto missing = resolver.regular_file_size(name + "/missing.wav");
        ASSERT_TRUE(missing.has_value());
        EXPECT_FALSE(missing->has_value());

        struct stat wanted {};
        ASSERT_EQ(::stat((root / name / "a.wav").c_str(), &wanted), 0);
        const auto opened = resolver.open_read_only(name + "/a.wav");
        ASSERT_TRUE(opened.has_value());
        struct stat got {};
        ASSERT_EQ(::fstat(opened->fd(), &got), 0);
        EXPECT_EQ(got.st_ino, wanted.st_ino);
        EXPECT_FALSE(resolver.open_read_only(name + "/link.wav").has_value());

        const auto in_folder = resolver.name_in_known_folder(name + "/a.wav");
        ASSERT_TRUE(in_folder.has_value());
        const int fd = ::openat(in_folder->dirfd, in_folder->name.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fstat(fd, &got), 0);
        ::close(fd);
        EXPECT_EQ(got.st_ino, wanted.st_ino);
        const auto link = resolver.name_in_known_folder(name + "/link.wav");
        ASSERT_TRUE(link.has_value());
        EXPECT_LT(::openat(link->dirfd, link->name.c_str(), O_RDONLY | O_NOFOLLOW), 0);
      }
    }
    // The root and the folders held, nothing more.
    EXPECT_LE(open_descriptors(), before + 1 + ProjectPathResolver::MAX_HELD_FOLDERS);
  }
  EXPECT_EQ(open_descriptors(), before);
}

// The remembered folders are shared by the workers of a stage: every answer stays the one a lone
// lookup gives while several threads fill and read them at once.
TEST(ProjectPathResolver, GivesTheSameAnswersWhenSharedBetweenThreads) {
  TempDir dir;
  const fs::path root = dir / "Proj";
  write_file(dir / "Outside/secret.wav", "secret");
  std::vector<std::string> relatives;
  for (int folder = 0; folder < 8; ++folder) {
    const std::string name = "Assets/f" + std::to_string(folder);
    write_file(root / name / "a.wav", "a");
    fs::create_directory_symlink(dir / "Outside", root / name / "out");
    fs::create_symlink(dir / "Outside/secret.wav", root / name / "link.wav");
    for (const char* leaf : {"/a.wav", "/out/secret.wav", "/link.wav", "/../../../x", "/missing"})
      relatives.push_back(name + leaf);
  }
  std::vector<std::expected<fs::path, std::string>> expected;
  for (const std::string& relative : relatives)
    expected.push_back(resolve_project_path(root, relative));

  const ProjectPathResolver resolver(root);
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < relatives.size(); ++i) {
          // Each thread walks the list from another place, so warm and cold lookups interleave.
          const std::size_t at = (i + t * 7) % relatives.size();
          if (resolver.resolve(relatives[at]) != expected[at]) ++mismatches[t];
          if (resolver.open_read_only(relatives[at]).has_value() != expected[at].has_value()) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  for (int count : mismatches)
    EXPECT_EQ(count, 0);
  std::size_t refused = 0;
  for (const auto& result : expected)
    refused += result.has_value() ? 0 : 1;
  EXPECT_EQ(refused, 8u * 3);
}

}  // namespace
}  // namespace tolvaric::fmod
