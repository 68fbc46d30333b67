#include "fmod/plan/plan_paths.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace tolvaric::fmod {
namespace {
namespace fs = std::filesystem;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

struct TextCase {
  const char* input;
  const char* expected;
};

TEST(NormalizeRelativePath, KeepsEverythingButSeparatorsAndOneLeadingDot) {
  const TextCase cases[] = {
      {"\\Assets\\a.wav", "Assets/a.wav"},
      {"/./x", "x"},
      {"././x", "./x"},
      {"./", ""},
      {"a//b/", "a//b/"},
      {"///", ""},
      {" Assets/A.WAV ", " Assets/A.WAV "},
      {"../x", "../x"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_relative_path(c.input), c.expected) << c.input;
}

TEST(NormalizePathKey, TrimsSlashesAndLowerCasesUnicode) {
  const TextCase cases[] = {
      {"  Music\\Ambience/ ", "music/ambience"},
      {"///", ""},
      {"\xC3\x89V\xC3\x89"
       "NEMENT/\xCE\x91\xCE\xA3",
       "\xC3\xA9v\xC3\xA9"
       "nement/\xCE\xB1\xCF\x82"},  // ÉVÉNEMENT/ΑΣ
      {"\xE2\x80\x83"
       "Banks\t",
       "banks"},  // em space, tab
      {"a/B", "a/b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_path_key(c.input), c.expected) << c.input;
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

TEST(ResolveProjectPath, AcceptsInsideAndRefusesOutsideWithTheTextAsPassed) {
  struct Case {
    const char* relative;
    const char* expected;  // nullptr: refused
  };
  const Case cases[] = {
      {"../Proj/Metadata/a.xml", "/p/Proj/Metadata/a.xml"},
      {"", "/p/Proj"},
      {"\\Metadata\\a.xml", "/p/Proj/Metadata/a.xml"},
      {"/p/Proj/x.xml", "/p/Proj/p/Proj/x.xml"},  // leading "/" is removed before the join
      {"../Other/a.xml", nullptr},
      {"../proj/a.xml", nullptr},  // a sibling that differs only in case is another folder here
      {"a/../../Proj2/b", nullptr},
      {"..", nullptr},
  };
  for (const auto& c : cases) {
    auto result = resolve_project_path("/p/Proj", c.relative);
    if (c.expected) {
      ASSERT_TRUE(result.has_value()) << c.relative << ": " << result.error();
      EXPECT_EQ(*result, fs::path(c.expected));
    } else {
      ASSERT_FALSE(result.has_value()) << c.relative;
      EXPECT_EQ(result.error(), std::string("Caminho fora do projeto bloqueado: ") + c.relative);
    }
  }
}

TEST(ResolveProjectPath, RefusesEscapesThroughSymbolicLinks) {
  TempDir dir;
  const fs::path root = dir / "Proj";
  write_file(root / "Metadata/Event/a.xml", "<x/>");
  write_file(dir / "Outside/secret.xml", "secret");
  fs::create_directory_symlink(dir / "Outside", root / "Assets");
  fs::create_symlink(dir / "Outside/secret.xml", root / "Metadata/link.xml");
  fs::create_directory_symlink(root / "Metadata", root / "Inner");  // stays inside: accepted
  // The root itself reached through a link: paths inside it stay inside.
  fs::create_directory_symlink(root, dir / "ProjLink");

  struct Case {
    fs::path root;
    const char* relative;
    bool accepted;
  };
  const Case cases[] = {
      {root, "Metadata/Event/a.xml", true},
      {root, "Assets/secret.xml", false},
      {root, "Assets/not-yet-there.wav", false},
      {root, "Metadata/link.xml", false},
      {root, "Inner/Event/a.xml", true},
      {root, "Missing/folder/file.xml", true},
      {dir / "ProjLink", "Metadata/Event/a.xml", true},
  };
  for (const auto& c : cases) {
    auto result = resolve_project_path(c.root, c.relative);
    EXPECT_EQ(result.has_value(), c.accepted) << c.relative;
    if (!c.accepted && !result) {
      EXPECT_EQ(result.error(), std::string("Caminho fora do projeto bloqueado: ") + c.relative);
    }
  }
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
      {"../Proj/Metadata/Event/b.xml", true, 5},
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

TEST(AssetsPrefix, StripsOnlyAWholeLeadingAssetsFolder) {
  EXPECT_EQ(strip_assets_prefix("ASSETS/x"), "x");
  EXPECT_EQ(strip_assets_prefix("assets/"), "");
  EXPECT_EQ(strip_assets_prefix("assets"), std::nullopt);
  EXPECT_EQ(strip_assets_prefix("assetsx/y"), std::nullopt);
  EXPECT_EQ(asset_relative_path("\\Assets\\VO\\Ru"), "VO/Ru");
  EXPECT_EQ(asset_relative_path("./assets/a.wav"), "a.wav");
  EXPECT_EQ(asset_relative_path("Sounds/a.wav"), "Sounds/a.wav");
}

TEST(SuffixHelpers, CutSuffixesByTheirOwnCaseRules) {
  EXPECT_EQ(strip_suffix_ignore_ascii_case("{A}.XML", ".xml"), "{A}");
  EXPECT_EQ(strip_suffix_ignore_ascii_case(".xml", ".xml"), "");
  EXPECT_EQ(strip_suffix_ignore_ascii_case("xml", ".xml"), std::nullopt);
  EXPECT_EQ(base_name_without_suffix("Metadata/Event/{1}.xml/", ".xml"), "{1}");
  EXPECT_EQ(base_name_without_suffix(".xml", ".xml"), ".xml");
  EXPECT_EQ(base_name_without_suffix("a/{1}.XML", ".xml"), "{1}.XML");
  EXPECT_EQ(base_name_without_suffix("Voice/en/hello.WAV", ""), "hello.WAV");
  EXPECT_EQ(base_name_without_suffix("///", ".xml"), "");
}

TEST(NormalizeJoinedPath, NormalisesLikeAPosixPath) {
  struct Case {
    std::vector<std::string> parts;
    const char* expected;
  };
  const Case cases[] = {
      {{".cache", "a/../b.pdc"}, ".cache/b.pdc"},
      {{"", "../x"}, "../x"},
      {{"/", "../x"}, "/x"},
      {{"a/.."}, "."},
      {{"Assets/Voice/", "hello.WAV"}, "Assets/Voice/hello.WAV"},
      {{"a/", "b/"}, "a/b/"},
      {{"../../a", ".."}, "../.."},
      {{}, "."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(normalize_joined_path(c.parts), c.expected);
}

TEST(CachePdcPath, PutsTheIdIntoTheCacheFolder) {
  EXPECT_EQ(cache_pdc_path("{abc}"), ".cache/{abc}.pdc");
}

TEST(PathKeyUnderPrefix, MatchesTheFolderAndItsChildrenOnly) {
  struct Case {
    const char* path;
    bool under;
  };
  const Case cases[] = {{"Music/Theme", true}, {"music", true},           {"Musical/Theme", false},
                        {"musicbox/x", false}, {" Music\\Theme/ ", true}, {"Other/music", false}};
  for (const auto& c : cases)
    EXPECT_EQ(path_key_under_prefix(c.path, "music"), c.under) << c.path;
}

TEST(SortedKeysContain, SearchesTheKeyOfTheText) {
  const std::vector<std::string> keys = {"a/b", "music/theme", "z"};
  EXPECT_TRUE(sorted_keys_contain(keys, " Music\\Theme/"));
  EXPECT_FALSE(sorted_keys_contain(keys, "music/theme/loop"));
  EXPECT_FALSE(sorted_keys_contain({}, "a"));
}

}  // namespace
}  // namespace tolvaric::fmod
