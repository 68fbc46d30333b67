#include "fmod/analyze/project_folder.h"

#include "common/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

TEST(ValidateProjectFolder, Table) {
  testing::TempDir dir;
  fs::create_directories(dir / "good/Metadata/Event");
  fs::create_directories(dir / "no-event/Metadata/Bank");
  fs::create_directories(dir / "event-file/Metadata");
  testing::write_file(dir / "event-file/Metadata/Event", "a file is enough");
  const std::string notFound = "Pasta do projeto FMOD nao encontrada.";
  const std::string notProject =
      "A pasta selecionada nao parece ser um projeto FMOD valido: Metadata/Event nao foi "
      "encontrado.";
  const std::string good = (dir / "good").string();
  struct Case {
    std::string path;
    std::string error;  // empty: success
  } cases[] = {
      {"", notFound},
      {" \t\n\u3000", notFound},
      {(dir / "absent").string(), notFound},
      {(dir / "no-event").string(), notProject},
      {(dir / "event-file").string(), ""},
      {good, ""},
      {"  " + good + "/ \t", ""},
      {good + "//", ""},
      {good + std::string("\0x", 2), notFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto result = validate_project_folder(c.path);
    if (c.error.empty()) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_FALSE(result->string().ends_with("/"));
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
    }
  }
  EXPECT_EQ(validate_project_folder("  " + good + "/ ").value(), fs::path(good));
}

TEST(ReadmeVersion, LineRules) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"# Mod\r\nActual Fmod Studio version - 2.02.22\r\nmore",
       "Actual Fmod Studio version - 2.02.22"},
      {"  \tFmod Studio version: 2.02.17  \r\n", "Fmod Studio version: 2.02.17"},
      {"FMOD Studio Version 2.02\nfmod studio version 2", ""},
      {"a\nUse Fmod Studio version 2.01\nFmod Studio version 2.02", "Use Fmod Studio version 2.01"},
      {"", ""},
      {"Fmod Studio version\r\r\n", "Fmod Studio version"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(readme_version_line(c.text), c.expected) << c.text;
}

TEST(ReadmeVersion, FirstReadmeNameWithALineWins) {
  testing::TempDir dir;
  EXPECT_EQ(read_readme_fmod_version(dir.path()), "");
  testing::write_file(dir / "readme.md", "Fmod Studio version 3");
  EXPECT_EQ(read_readme_fmod_version(dir.path()), "Fmod Studio version 3");
  testing::write_file(dir / "README.md", "no version here");
  EXPECT_EQ(read_readme_fmod_version(dir.path()), "Fmod Studio version 3");
  testing::write_file(dir / "Readme.md", "Actual Fmod Studio version - 2.02.22\n");
  EXPECT_EQ(read_readme_fmod_version(dir.path()), "Actual Fmod Studio version - 2.02.22");
  // A folder under a Readme name passes on to the next name.
  fs::remove(dir / "Readme.md");
  fs::create_directory(dir / "Readme.md");
  EXPECT_EQ(read_readme_fmod_version(dir.path()), "Fmod Studio version 3");
  // Names are exact: another letter case is not a Readme.
  testing::TempDir other;
  testing::write_file(other / "ReadMe.md", "Fmod Studio version 1");
  EXPECT_EQ(read_readme_fmod_version(other.path()), "");
}

}  // namespace
}  // namespace tolvaric::fmod
