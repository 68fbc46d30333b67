#include "fmod/mod/paths.h"
#include "support/unicode.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

struct RelativeCase {
  std::string path;
  std::string root;
  std::string expected;
};

TEST(SlashRelativePath, Cases) {
  const RelativeCase cases[] = {
      {"/proj/Assets/sfx/a.wav", "/proj/Assets", "sfx/a.wav"},
      {"/proj/Assets/sfx/a.wav", "/proj/Assets/", "sfx/a.wav"},
      {"/proj/Assets/sfx/a.wav", "/proj/Assets//", "sfx/a.wav"},
      // A folder name in another case is another folder.
      {"/proj/Assets/sfx/a.wav", "/proj/assets", "/proj/Assets/sfx/a.wav"},
      {"/x/y.wav", "/proj", "/x/y.wav"},
      // Whole components only.
      {"/proj/AssetsOld/a.wav", "/proj/Assets", "/proj/AssetsOld/a.wav"},
      {"/proj", "/proj/Assets", "/proj"},
      // An absolute path never lies under a relative root, nor the reverse.
      {"/proj/a.wav", "proj", "/proj/a.wav"},
      {"proj/a.wav", "/proj", "proj/a.wav"},
      {"proj/a.wav", "proj", "a.wav"},
      {"./proj/a.wav", ".", "proj/a.wav"},
      {"proj/a.wav", "", "proj/a.wav"},
      {"/proj/a.wav", "", "/proj/a.wav"},
      {"/proj/a.wav", ".", "/proj/a.wav"},
      {"/proj/a.wav", "/", "proj/a.wav"},
      {"/", "/", ""},
      // The path equal to the root.
      {"/proj/Assets", "/proj/Assets", ""},
      {"/proj/Assets/", "/proj/Assets", ""},
      {"/proj/Assets/.", "/proj/Assets", ""},
      // Separators inside the rest stay as written (then "\" becomes "/").
      {"/proj/a//b", "/proj", "a//b"},
      {"/proj/a\\\\b", "/proj", "a//b"},
      // Repeated separators and "." components are skipped while comparing, and trimmed at the
      // ends of the rest, but kept inside it.
      {"//proj/./Assets/sfx/./a.wav/", "/proj/Assets", "sfx/./a.wav"},
      {"/proj/Assets/./sfx/.", "/proj/./Assets/.", "sfx"},
      // ".." is an ordinary component: nothing is resolved.
      {"/proj/../x.wav", "/proj", "../x.wav"},
      // Metadata written on Windows separates with "\".
      {R"(\proj\Assets\sfx\a.wav)", "/proj/Assets", "sfx/a.wav"},
      {"/proj/Assets/sfx/a.wav", R"(\proj\Assets\)", "sfx/a.wav"},
      {"\\x\\y.wav", "/proj", "/x/y.wav"},
      // Bytes that are not UTF-8 become U+FFFD in the text.
      {"/proj/Assets/\xFF.wav", "/proj/Assets", "\xEF\xBF\xBD.wav"},
      {"/other/\xFF.wav", "/proj", "/other/\xEF\xBF\xBD.wav"},
  };
  for (const RelativeCase& c : cases) {
    EXPECT_EQ(slash_relative_path(c.path, c.root), c.expected)
        << "path " << c.path << " root " << c.root;
  }
}

TEST(SlashRelativeBytes, KeepsTheNamesOwnBytes) {
  // The form stored to reach the file again: the same cut as the text, no byte replaced.
  struct Case {
    std::string path, root, expected;
  };
  for (const Case& c :
       {Case{"/proj/Assets/caf\xE9.wav", "/proj/Assets", "caf\xE9.wav"},
        Case{"/p\xE9/Metadata\\Event/{a}\xE9.xml", "/p\xE9", "Metadata/Event/{a}\xE9.xml"},
        Case{"/other/\xFF.wav", "/proj", "/other/\xFF.wav"},
        Case{"/p/\xFE/a.wav", "/p/\xFF", "/p/\xFE/a.wav"}}) {
    EXPECT_EQ(slash_relative_bytes(c.path, c.root), c.expected) << c.path;
    EXPECT_EQ(slash_relative_path(c.path, c.root), decode_utf8_lossy(c.expected)) << c.path;
  }
}

TEST(SlashRelativePath, IllFormedNamesCompareByTheirBytes) {
  // Two different ill-formed names have the same lossy text but are different folders.
  EXPECT_EQ(slash_relative_path("/p/\xFE/a.wav", "/p/\xFF"), "/p/\xEF\xBF\xBD/a.wav");
  EXPECT_EQ(slash_relative_path("/p/\xFF/a.wav", "/p/\xFF"), "a.wav");
}

struct NormalizeCase {
  std::string path;
  std::string expected;
};

TEST(NormalizeFolderPath, AbsolutePaths) {
  const NormalizeCase cases[] = {
      {"/Projects/Mod", "/Projects/Mod"},
      {"/Projects/Mod/", "/Projects/Mod"},
      {"/Projects/Mod//", "/Projects/Mod"},
      {"/Projects/Mod\\\\", "/Projects/Mod"},
      {R"(\Projects\Mod\)", "/Projects/Mod"},
      {"/Projects/./Mod/../Other", "/Projects/Other"},
      {"/Projects//Mod", "/Projects/Mod"},
      {"/Projects/Mod/..", "/Projects"},
      // The root keeps its separator; a text of separators only stays as the system gave it.
      {"/", "/"},
      {"///", "///"},
      {"/..", "/"},
      // Not UTF-8: the bytes are kept, so the result still names the same folder.
      {"/Projects/\xFF/", "/Projects/\xFF"},
  };
  for (const NormalizeCase& c : cases) {
    EXPECT_EQ(normalize_folder_path(c.path).native(), c.expected) << c.path;
  }
}

TEST(NormalizeFolderPath, EmptyPathStaysEmpty) {
  EXPECT_TRUE(normalize_folder_path(fs::path()).empty());
}

TEST(NormalizeFolderPath, RelativePathsResolveAgainstTheCurrentFolder) {
  const fs::path cwd = fs::current_path();
  EXPECT_EQ(normalize_folder_path("Mod/Sub/"), cwd / "Mod" / "Sub");
  EXPECT_EQ(normalize_folder_path("Mod\\Sub\\\\"), cwd / "Mod" / "Sub");
  EXPECT_EQ(normalize_folder_path("."), cwd);
  EXPECT_EQ(normalize_folder_path("./"), cwd);
}

TEST(NormalizeFolderPath, WorksOnTheTextAloneWithoutFollowingLinks) {
  testing::TempDir dir;
  fs::create_directories(dir / "real" / "inner");
  fs::create_directory_symlink(dir / "real" / "inner", dir / "link");
  // canonical() would give <dir>/real; the text alone gives <dir>.
  EXPECT_EQ(normalize_folder_path(dir / "link" / ".."), dir.path().lexically_normal());
  // A folder that does not exist is normalised all the same.
  EXPECT_EQ(normalize_folder_path(dir / "missing" / "deeper" / ".." / ""), dir / "missing");
}

TEST(NormalizeFolderPath, PathHoldingNulIsKeptThenTrimmed) {
  const std::string with_nul("rel\0ative//", 11);
  EXPECT_EQ(normalize_folder_path(fs::path(with_nul)).native(), std::string("rel\0ative", 9));
}

TEST(ToForwardSlashes, ReplacesEveryBackslashAndNothingElse) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Metadata/Event/a.xml", "Metadata/Event/a.xml"},
      {R"(\\server\share)", "//server/share"},
      {R"(a\\b\)", "a//b/"},
      {"x\\ y.xml ", "x/ y.xml "},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(to_forward_slashes(text), expected) << text;
}

struct SameCase {
  std::string a;
  std::string b;
  bool expected;
};

TEST(SamePathText, LowerCasedTextsOnly) {
  const SameCase cases[] = {
      {"/Mod", "/mod", true},
      {"/Projects/MOD", "/projects/mod", true},
      {"/Mod", "\\Mod", false},  // separators are compared as written
      {"/Mod", "/Mod/", false},  // so are trailing separators
      {"/Mod", "Mod", false},    // nothing is made absolute
      {"/ΣΑΣ", "/σας", true},    // final sigma
      {"/ΟΔΟΣ/x", "/οδος/x", true},
      {"/İ", "/i\xCC\x87", true},  // U+0130 lower-cases to i + combining dot
      {"/İ", "/i", false},
      {"/\xFF", "/\xEF\xBF\xBD", true},  // the lossy text is compared
      {"", "", true},
  };
  for (const SameCase& c : cases) {
    EXPECT_EQ(same_path_text(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

TEST(PathToString, LossyTextOtherwiseUnchanged) {
  EXPECT_EQ(path_to_string("/Projects/Mod\\x/"), "/Projects/Mod\\x/");
  EXPECT_EQ(path_to_string("/a/\xC3\xA9/\xFF\xFE"), "/a/\xC3\xA9/\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(path_to_string(fs::path()), "");
}

TEST(PathFromText, BackslashesSeparateComponents) {
  const fs::path path = path_from_text("Metadata\\Event\\{a}.xml");
  EXPECT_EQ(path, fs::path("Metadata/Event/{a}.xml"));
  EXPECT_EQ(path.filename(), "{a}.xml");
}

}  // namespace
}  // namespace tolvaric::fmod
