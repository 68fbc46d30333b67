/*
 * Checks how the FMOD Studio version a project asks for is read from its Readme and matched with
 * an installed tool. The early tests take the steps one at a time: Readme text to version, folder
 * name to version, version to its parts, and a list of installations to one choice. The later ones
 * run the whole chain through find_fmod_studio, which gets only the project folder and learns the
 * install roots from ProgramFiles and ProgramFiles(x86). Its lookup then becomes a small JSON
 * object whose exact text is compared.
 */
#include "fmod/studio_check/studio_lookup.h"
#include "support/json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using tolvaric::testing::ScopedEnv;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

TEST(StudioLookup, ReadmeVersionLines) {
  struct Case {
    const char* readme;
    const char* wanted;
  };
  const Case cases[] = {
      {"# Mod\nActual FMOD Studio Version: 2.02.21 (tested with 2.02.19)\n", "2.02.21"},
      {"2.02.21 is the actual FMOD Studio version\n", "2.02.21"},
      {"Actual Fmod Studio version - 2.02.22\r\nmore\r\n", "2.02.22"},
      {"ACTUAL FMOD STUDIO VERSION 2.02.23", "2.02.23"},
      {"\xff\xfe actual fmod studio version 2.02.24 \xc3", "2.02.24"},
      {"actual fmod studio version 2.02.21.7", "2.02.21"},
      // The number on the next line is not looked at.
      {"actual fmod studio version:\n2.02.21\n", ""},
      {"actual fmod studio version 2.02", ""},
      // Only the first counting line decides.
      {"actual fmod studio version: see below\nActual FMOD Studio version 2.02.21\n", ""},
      // The shorter key names a version for the inventory, not for choosing FMOD Studio.
      {"Fmod Studio version 2.02.22\n", ""},
      {"actualfmod studio version 2.02.22\n", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "Readme.md", c.readme);
    EXPECT_EQ(readme_wanted_version(dir.path()), c.wanted) << c.readme;
  }
}

TEST(StudioLookup, ReadmeNamesAreTriedInOrder) {
  {
    // The three spellings have to be three separate files, which takes a case-sensitive file
    // system. Readme.md has no counting line, so the search moves on, and README.md is asked
    // before readme.md.
    TempDir dir;
    write_file(dir / "Readme.md", "nothing here\n");
    write_file(dir / "README.md", "Actual FMOD Studio version 2.02.19\n");
    write_file(dir / "readme.md", "Actual FMOD Studio version 2.02.18\n");
    EXPECT_EQ(readme_wanted_version(dir.path()), "2.02.19");
  }
  {
    // A counting line without a number gives up on that file, not on the search.
    TempDir dir;
    write_file(dir / "Readme.md", "actual fmod studio version:\n2.02.21\n");
    write_file(dir / "readme.md", "Actual FMOD Studio version 2.02.18\n");
    EXPECT_EQ(readme_wanted_version(dir.path()), "2.02.18");
  }
  {
    // A folder under a Readme name cannot be read and is passed over.
    TempDir dir;
    fs::create_directories(dir / "Readme.md");
    write_file(dir / "readme.md", "Actual FMOD Studio version 2.02.17\n");
    EXPECT_EQ(readme_wanted_version(dir.path()), "2.02.17");
  }
  {
    TempDir dir;
    EXPECT_EQ(readme_wanted_version(dir.path()), "");
    // A project folder that does not exist gives the same empty text as one without a Readme, not
    // an error.
    EXPECT_EQ(readme_wanted_version(dir / "missing"), "");
  }
}

TEST(StudioLookup, ToolFolderNames) {
  struct Case {
    const char* name;
    std::optional<std::string> version;
  };
  // The whole name must match, with single spaces and exactly three numeric parts of any length.
  // Letter case is ignored. A trailing newline is refused as well, which a pattern whose end
  // anchor also matches before a final newline would let through.
  const Case cases[] = {
      {"FMOD Studio 2.02.21", "2.02.21"},         {"fmod studio 2.02.21", "2.02.21"},
      {"FMOD STUDIO 10.200.3000", "10.200.3000"}, {"FMOD Studio 2.02.21 (64-bit)", std::nullopt},
      {"FMOD Studio 2.02", std::nullopt},         {"FMOD Studio 2.02.21.1", std::nullopt},
      {" FMOD Studio 2.02.21", std::nullopt},     {"FMOD  Studio 2.02.21", std::nullopt},
      {"FMOD Studio v2.02.21", std::nullopt},     {"FMOD Studio 2.02.21\n", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool_folder_version(c.name), c.version) << c.name;
  }
}

TEST(StudioLookup, VersionParts) {
  struct Case {
    const char* version;
    const char* major_minor;
    // Zero is both a real patch number and the answer for a patch that is missing or cannot be
    // read.
    std::uint64_t patch;
  };
  // The major and minor part is the text before the second dot, or the whole text when there is no
  // second dot, which is why "2." stays "2.". The patch is the third part read as an unsigned
  // 64-bit number: one leading plus is accepted, while a minus, a second plus or a trailing letter
  // gives 0. The largest value that fits is kept, and one more gives 0 instead of being held at
  // the maximum.
  const Case cases[] = {
      {"2.02.21", "2.02", 21},
      {"2.02.021", "2.02", 21},
      {"2.02.9", "2.02", 9},
      {"2.02.+7", "2.02", 7},
      {"2.02.++7", "2.02", 0},
      {"2.02.+", "2.02", 0},
      {"2.02.", "2.02", 0},
      {"2.02.-1", "2.02", 0},
      {"2.02.1a", "2.02", 0},
      {"2.02.18446744073709551615", "2.02", 18446744073709551615ull},
      {"2.02.18446744073709551616", "2.02", 0},
      {"2.02.21.9", "2.02", 21},
      {"2.02", "2.02", 0},
      {"2", "2", 0},
      {"", "", 0},
      {"2.", "2.", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(version_major_minor(c.version), c.major_minor) << c.version;
    EXPECT_EQ(version_patch_number(c.version), c.patch) << c.version;
  }
}

TEST(StudioLookup, ChoiceOfInstallation) {
  auto installs = [](std::vector<std::string> versions) {
    std::vector<StudioInstall> out;
    for (std::size_t i = 0; i < versions.size(); ++i) {
      // Each entry gets a path of its own, /root0, /root1 and so on, so two installations of the
      // same version can still be told apart.
      out.push_back({fs::path("/root" + std::to_string(i)) / "fmodstudiocl.exe", versions[i]});
    }
    return out;
  };
  struct Case {
    std::vector<std::string> installed;
    const char* wanted;
    std::optional<std::size_t> chosen;  // index into installed
  };
  // An exact text match wins first, so 2.02.21 beats 2.02.30 when 2.02.21 is wanted. Otherwise the
  // highest patch with the same major and minor text is taken, compared as a number: 2.02.10 beats
  // 2.02.9, which text order would reverse.
  const Case cases[] = {
      {{"2.02.19", "2.02.22"}, "2.02.21", 1},
      {{"2.02.30", "2.02.21"}, "2.02.21", 1},
      {{"2.03.01"}, "2.02.21", std::nullopt},
      {{"2.02.9", "2.02.10"}, "2.02.5", 1},
      {{"2.02.10", "2.02.9"}, "2.02.5", 0},
      // Equal patch numbers keep discovery order.
      {{"2.02.021", "2.02.21"}, "2.02.5", 0},
      {{"2.02.21", "2.02.021"}, "2.02.5", 0},
      // The exact text wins over an equal patch number written differently.
      {{"2.02.021", "2.02.21"}, "2.02.21", 1},
      // Major and minor compare as text.
      {{"2.2.30"}, "2.02.21", std::nullopt},
      {{"2.02.21", "2.02.22"}, "", std::nullopt},
      {{}, "2.02.21", std::nullopt},
      // A wanted version with two parts still finds its line.
      {{"2.02.3", "2.02.4"}, "2.02", 1},
      // The first exact match in discovery order.
      {{"2.02.21", "2.02.21"}, "2.02.21", 0},
  };
  for (const Case& c : cases) {
    std::vector<StudioInstall> list = installs(c.installed);
    std::optional<StudioInstall> chosen = choose_studio_install(list, c.wanted);
    // Ends the test when only one side has a value, because the index in c.chosen is read below as
    // soon as something was chosen.
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value()) << c.wanted;
    if (chosen) {
      EXPECT_EQ(*chosen, list[*c.chosen]) << c.wanted;
    }
  }
}

// Program-files folders with FMOD Studio installations, each named by its version.
class InstalledStudios {
 public:
  fs::path root(int n) const { return dir_ / ("pf" + std::to_string(n)); }
  fs::path install(int n, const std::string& folder) const {
    fs::path exe = root(n) / "FMOD SoundSystem" / folder / "fmodstudiocl.exe";
    // The content is a placeholder, since only the presence of something under this name matters.
    write_file(exe, "tool");
    return exe;
  }

 private:
  TempDir dir_;
};

TEST(StudioLookup, FindsInstallationsUnderBothProgramFilesFolders) {
  InstalledStudios studios;
  fs::path first = studios.install(1, "FMOD Studio 2.02.30");
  fs::path second = studios.install(2, "FMOD Studio 2.02.21");
  // This folder and the two entries after it must stay out of the list: a name with a suffix, a
  // folder without the tool in it, and a plain file where a folder is needed.
  studios.install(1, "FMOD Studio 2.02.19 (64-bit)");
  fs::create_directories(studios.root(1) / "FMOD SoundSystem" / "FMOD Studio 2.02.40");
  write_file(studios.root(1) / "FMOD SoundSystem" / "FMOD Studio 2.02.41", "a file");
  // Both variables must be set before the first lookup and stay set to the last one, as each call
  // works out the roots again.
  ScopedEnv pf("ProgramFiles", studios.root(1).string());
  ScopedEnv pf86("ProgramFiles(x86)", studios.root(2).string());

  std::vector<StudioInstall> installs = list_studio_installs(studio_install_roots());
  // Installations under ProgramFiles come before those under ProgramFiles(x86).
  std::vector<StudioInstall> expected = {{first, "2.02.30"}, {second, "2.02.21"}};
  EXPECT_EQ(installs, expected);

  TempDir project;
  write_file(project / "Readme.md", "Actual FMOD Studio version: 2.02.21\n");
  StudioLookup lookup = find_fmod_studio(project.path());
  // The exact match wins although it lies in the second root and the first root offers the higher
  // patch 30.
  EXPECT_EQ(lookup.exePath, second);
  EXPECT_EQ(lookup.version, "2.02.21");
  EXPECT_EQ(lookup.wanted, "2.02.21");
  EXPECT_EQ(to_compact_json(to_json(studio_info_from_lookup(lookup))),
            R"({"found":true,"version":"2.02.21","wanted":"2.02.21"})");

  // With 2.02.25 not installed, the highest patch of the 2.02 line is used, 30 over 21. The
  // lookup's version is then that of the chosen tool, not the wanted one.
  write_file(project / "Readme.md", "Actual FMOD Studio version: 2.02.25\n");
  lookup = find_fmod_studio(project.path());
  EXPECT_EQ(lookup.exePath, first);
  EXPECT_EQ(lookup.version, "2.02.30");
}

TEST(StudioLookup, ListingOrderAndDuplicates) {
  InstalledStudios studios;
  fs::path upper = studios.install(1, "FMOD Studio 2.02.21");
  fs::path padded = studios.install(1, "fmod studio 2.02.021");
  // A tool "file" of any kind counts, a folder too.
  fs::path folder_tool =
      studios.root(1) / "FMOD SoundSystem" / "FMOD Studio 2.02.3" / "fmodstudiocl.exe";
  fs::create_directories(folder_tool);
  ScopedEnv pf("ProgramFiles", studios.root(1).string());
  // Both variables name the same folder, so it is listed twice and the repeats are kept.
  ScopedEnv pf86("ProgramFiles(x86)", studios.root(1).string());

  std::vector<StudioInstall> installs = list_studio_installs(studio_install_roots());
  // Within a root the order follows the version as text, whatever the letter case of the folder
  // name: 021, 21, 3. Ordering by number would put 3 first.
  std::vector<StudioInstall> once = {
      {padded, "2.02.021"}, {upper, "2.02.21"}, {folder_tool, "2.02.3"}};
  std::vector<StudioInstall> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_EQ(installs, twice);

  // Equal patch numbers: the one discovered first.
  TempDir project;
  write_file(project / "Readme.md", "Actual FMOD Studio version: 2.02.5\n");
  // No folder is exactly 2.02.5. Both 021 and 21 count as patch 21 and beat 3, and the padded one
  // is listed earlier.
  EXPECT_EQ(find_fmod_studio(project.path()).exePath, padded);
}

TEST(StudioLookup, NothingChosenWithoutWantedVersionOrInstallations) {
  InstalledStudios studios;
  studios.install(1, "FMOD Studio 2.02.21");
  studios.install(1, "FMOD Studio 2.03.01");
  TempDir project;
  {
    // No Readme: nothing wanted, nothing chosen, however many are installed.
    ScopedEnv pf("ProgramFiles", studios.root(1).string());
    ScopedEnv pf86("ProgramFiles(x86)", std::nullopt);
    StudioLookup lookup = find_fmod_studio(project.path());
    EXPECT_FALSE(lookup.exePath);
    EXPECT_EQ(lookup.version, "");
    EXPECT_EQ(lookup.wanted, "");
    EXPECT_EQ(to_compact_json(to_json(studio_info_from_lookup(lookup))),
              R"({"found":false,"version":"","wanted":""})");
  }
  // Neither 2.02.21 nor 2.03.01 shares the text 2.01, so nothing is chosen, yet the wanted version
  // is still reported.
  write_file(project / "Readme.md", "Actual FMOD Studio version: 2.01.10\n");
  {
    ScopedEnv pf("ProgramFiles", studios.root(1).string());
    ScopedEnv pf86("ProgramFiles(x86)", "");
    StudioLookup lookup = find_fmod_studio(project.path());
    EXPECT_FALSE(lookup.exePath);
    EXPECT_EQ(to_compact_json(to_json(studio_info_from_lookup(lookup))),
              R"({"found":false,"version":"","wanted":"2.01.10"})");
  }
  {
    // A machine without the variables finds nothing.
    ScopedEnv pf("ProgramFiles", std::nullopt);
    ScopedEnv pf86("ProgramFiles(x86)", std::nullopt);
    EXPECT_TRUE(studio_install_roots().empty());
    write_file(project / "Readme.md", "Actual FMOD Studio version: 2.02.21\n");
    StudioLookup lookup = find_fmod_studio(project.path());
    EXPECT_FALSE(lookup.exePath);
    // The Readme is read even when there are no roots to search.
    EXPECT_EQ(lookup.wanted, "2.02.21");
  }
  {
    ScopedEnv pf("ProgramFiles", "");
    ScopedEnv pf86("ProgramFiles(x86)", (studios.root(1) / "missing").string());
    // An empty variable adds no root, while a folder that does not exist still does. Such a root
    // simply holds no installations.
    EXPECT_EQ(studio_install_roots(),
              std::vector<fs::path>{studios.root(1) / "missing" / "FMOD SoundSystem"});
    EXPECT_FALSE(find_fmod_studio(project.path()).exePath);
  }
}

TEST(StudioLookup, InfoWithoutMigratedCopy) {
  EXPECT_EQ(to_compact_json(to_json(studio_info_without_copy())),
            R"({"found":false,"version":"","wanted":""})");
  // The version is reported only with a chosen installation.
  StudioLookup odd{std::nullopt, "2.02.21", "2.02.21"};
  EXPECT_EQ(to_compact_json(to_json(studio_info_from_lookup(odd))),
            R"({"found":false,"version":"","wanted":"2.02.21"})");
}

}  // namespace
}  // namespace tolvaric::fmod
