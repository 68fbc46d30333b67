#include "updates/installer.h"

#include "updates/support/installed_tree.h"

#include <gtest/gtest.h>

#include <span>

namespace tolvaric::updates {
namespace {

namespace fs = std::filesystem;
using testing::installed_tree_entries;
using testing::make_installed_tree;
using testing::make_tar_gz;
using testing::snapshot_tree;
using testing::TarEntry;
using testing::TempDir;

std::span<const std::uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<TarEntry> with(std::vector<TarEntry> entries, std::vector<TarEntry> more) {
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

TEST(UpdateInstaller, FindsOnlyAMarkedTreeAroundTheProgram) {
  TempDir temp;
  make_installed_tree(temp / "app", "old", "data");
  const auto tree = find_installed_tree(temp / "app/bin/tolvaric");
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->root, temp / "app");
  EXPECT_EQ(tree->program, fs::path("bin/tolvaric"));

  testing::write_file(temp / "loose/bin/tolvaric", "x");
  testing::write_file(temp / "flat/tolvaric", "x");
  testing::write_file(temp / "flat/.tolvaric-install", "x");
  EXPECT_FALSE(find_installed_tree(temp / "loose/bin/tolvaric")) << "no marker";
  EXPECT_FALSE(find_installed_tree(temp / "flat/tolvaric")) << "not in bin";
  EXPECT_FALSE(find_installed_tree("bin/tolvaric")) << "relative";
  EXPECT_FALSE(find_installed_tree({}));
}

TEST(UpdateInstaller, SwapsInTheNewTreeAndLeavesNothingBeside) {
  TempDir temp;
  make_installed_tree(temp / "app", "old program", "old data");
  testing::write_file(temp / "app/share/only-in-old.txt", "gone after the update");
  const auto tree = find_installed_tree(temp / "app/bin/tolvaric");
  ASSERT_TRUE(tree);

  const auto entries = with(installed_tree_entries("new program", "new data"),
                            {{"share/link-to-data", '2', "", "data.txt"},
                             {"bin/tolvaric-engine", '2', "", "../bin/tolvaric"},
                             {"share/tool.sh", '0', "#!/bin/sh\n", "", 0755}});
  const std::string package = make_tar_gz(entries);
  const auto program = replace_installed_tree(*tree, bytes_of(package));
  ASSERT_TRUE(program) << program.error();
  EXPECT_EQ(*program, temp / "app/bin/tolvaric");

  TempDir expected_dir;
  make_installed_tree(expected_dir.path(), "new program", "new data");
  fs::create_symlink("data.txt", expected_dir / "share/link-to-data");
  fs::create_symlink("../bin/tolvaric", expected_dir / "bin/tolvaric-engine");
  testing::write_file(expected_dir / "share/tool.sh", "#!/bin/sh\n");
  fs::permissions(expected_dir / "share/tool.sh", static_cast<fs::perms>(0755));
  EXPECT_EQ(snapshot_tree(temp / "app"), snapshot_tree(expected_dir.path()));
  EXPECT_EQ(testing::folder_names(temp.path()), std::vector<std::string>{"app"});
}

TEST(UpdateInstaller, APackageReachingOutsideItsFolderIsRefusedAndTheTreeStaysAsItWas) {
  struct Case {
    const char* name;
    std::vector<TarEntry> extra;
    const char* error_start;
  };
  const Case cases[] = {
      {"parent entry", {{"../escaped.txt", '0', "x"}}, "The update package has an entry outside"},
      {"nested parent",
       {{"share/../../escaped.txt", '0', "x"}},
       "The update package has an entry outside"},
      {"absolute name",
       {{"/tmp/escaped.txt", '0', "x"}},
       "The update package has an entry outside"},
      {"absolute link", {{"share/etc", '2', "", "/etc"}}, "The update package has a link that"},
      {"link climbing out",
       {{"share/up", '2', "", "../../.."}},
       "The update package has a link that"},
      {"link out from the top", {{"up", '2', "", ".."}}, "The update package has a link that"},
      {"link through a link",
       {{"here", '2', "", "."}, {"share/out", '2', "", "../here/.."}},
       "The update package has a link that"},
      {"climb after a name",
       {{"share/sneak", '2', "", "../bin/../.."}},
       "The update package has a link that"},
      {"write through a link",
       {{"share/inside", '2', "", "."}, {"share/inside/x.txt", '0', "x"}},
       "The update package has an entry inside a link or file"},
      {"hard link",
       {{"share/hard", '1', "", "bin/tolvaric"}},
       "The update package has a hard link"},
      {"device",
       {{"share/dev", '3', ""}},
       "The update package has an entry of an unsupported kind"},
      {"duplicate file", {{"share/data.txt", '0', "again"}}, "share/data.txt"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    make_installed_tree(temp / "app", "old program", "old data");
    const auto before = snapshot_tree(temp / "app");
    const auto tree = find_installed_tree(temp / "app/bin/tolvaric");
    ASSERT_TRUE(tree);
    const std::string package =
        make_tar_gz(with(installed_tree_entries("new program", "new data"), c.extra));
    const auto program = replace_installed_tree(*tree, bytes_of(package));
    ASSERT_FALSE(program) << c.name;
    EXPECT_NE(program.error().find(c.error_start), std::string::npos)
        << c.name << ": " << program.error();
    EXPECT_EQ(snapshot_tree(temp / "app"), before) << c.name;
    EXPECT_EQ(testing::folder_names(temp.path()), std::vector<std::string>{"app"}) << c.name;
    EXPECT_FALSE(fs::exists(temp / "escaped.txt")) << c.name;
  }
}

TEST(UpdateInstaller, APackageThatIsNoProgramTreeIsRefused) {
  struct Case {
    const char* name;
    std::string package;
    const char* error;
  };
  const std::string no_tree =
      "The update package does not hold an installed program tree with bin/tolvaric";
  const Case cases[] = {
      {"no marker", make_tar_gz({{"bin", '5'}, {"bin/tolvaric", '0', "new", "", 0755}}),
       no_tree.c_str()},
      {"no program", make_tar_gz({{".tolvaric-install", '0', "x"}}), no_tree.c_str()},
      {"program not executable",
       make_tar_gz({{".tolvaric-install", '0', "x"}, {"bin/tolvaric", '0', "new", "", 0644}}),
       no_tree.c_str()},
      {"not gzip", "plain text", "The update package is not a valid gzip archive"},
      {"cut short", make_tar_gz(installed_tree_entries("p", "d")).substr(0, 40),
       "The update package is not a valid gzip archive"},
  };
  for (const Case& c : cases) {
    TempDir temp;
    make_installed_tree(temp / "app", "old program", "old data");
    const auto before = snapshot_tree(temp / "app");
    const auto program = replace_installed_tree(*find_installed_tree(temp / "app/bin/tolvaric"),
                                                bytes_of(c.package));
    ASSERT_FALSE(program) << c.name;
    EXPECT_EQ(program.error(), c.error) << c.name;
    EXPECT_EQ(snapshot_tree(temp / "app"), before) << c.name;
    EXPECT_EQ(testing::folder_names(temp.path()), std::vector<std::string>{"app"}) << c.name;
  }
}

}  // namespace
}  // namespace tolvaric::updates
