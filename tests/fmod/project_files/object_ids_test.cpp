#include "fmod/project_files/object_ids.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

std::string objects_file(std::initializer_list<std::pair<const char*, const char*>> objects) {
  std::vector<fixturegen::XmlObject> rendered;
  for (const auto& [cls, id] : objects)
    rendered.push_back(fixturegen::XmlObject{cls, id});
  return fixturegen::render_objects(rendered, "Studio.02.02.00");
}

TEST(CollectProjectObjectIds, ProjectWithoutMetadataGivesAnEmptySet) {
  TempDir dir;
  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_TRUE(ids->empty());
}

TEST(CollectProjectObjectIds, StemFoldersByNameOtherFilesByContent) {
  TempDir dir;
  const fs::path metadata = dir / "Metadata";
  // Stem folders: ids from the names, whatever the files hold (these are not even XML).
  testing::write_file(metadata / "AudioFile" / "X.XML", "not xml");
  testing::write_file(metadata / "Event" / "{e1}.xml", "");
  testing::write_file(metadata / "Event" / "notes.txt", "");
  testing::write_file(metadata / "EncodingSetting" / "{enc}.xml", "");
  testing::write_file(metadata / "Asset" / "{asset}.xml", "");
  // Other folders: every object of every file, nested ids included.
  testing::write_file(metadata / "ParameterPreset" / "{file-name}.xml",
                      objects_file({{"ParameterPreset", "{pp}"}, {"GameParameter", "{gp}"}}));
  testing::write_file(metadata / "Bus" / "b.Xml", objects_file({{"MixerGroup", "{bus}"}}));
  testing::write_file(metadata / "Bus" / "skip.txt", objects_file({{"MixerGroup", "{txt}"}}));
  // Top of Metadata: parsed.
  testing::write_file(metadata / "Workspace.xml", objects_file({{"Workspace", "{ws}"}}));
  testing::write_file(metadata / "Notes.txt", objects_file({{"Workspace", "{notes}"}}));

  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_THAT(
      *ids, UnorderedElementsAre("X", "{e1}", "{enc}", "{asset}", "{pp}", "{gp}", "{bus}", "{ws}"));
}

TEST(CollectProjectObjectIds, StemFolderNamesAreCaseSensitive) {
  TempDir dir;
  // "event" is not the Event folder: its file is read, and its name is not an id.
  testing::write_file(dir / "Metadata" / "event" / "{name}.xml",
                      objects_file({{"Event", "{content}"}}));
  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_THAT(*ids, UnorderedElementsAre("{content}"));
}

TEST(CollectProjectObjectIds, CancelIsTestedBeforeEachTopLevelEntry) {
  TempDir dir;
  CancelFlag cancel{true};
  fs::create_directory(dir / "Metadata");
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << "an empty Metadata has no entry to test before";
  EXPECT_TRUE(ids->empty());

  testing::write_file(dir / "Metadata" / "readme.txt", "");
  ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error(), "FMOD_CANCELLED");
}

TEST(CollectProjectObjectIds, AFileThatCannotBeReadEndsWithTheSystemsTextAlone) {
  TempDir dir;
  const fs::path metadata = dir / "Metadata";
  testing::write_file(metadata / "Bus" / "a.xml", objects_file({{"MixerGroup", "{a}"}}));
  fs::create_directories(metadata / "Bus" / "b.xml");  // a folder with a metadata name
  testing::write_file(metadata / "Bus" / "c.xml", objects_file({{"MixerGroup", "{c}"}}));
  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error(), "Is a directory");

  TempDir top;
  fs::create_directories(top / "Metadata" / "Odd.xml" / "inner");
  // A folder at the top is walked like any other kind folder, so this one is fine...
  ids = collect_project_object_ids(top.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  // ...but its ".xml" sub-folder is read as a file.
  fs::create_directories(top / "Metadata" / "Odd.xml" / "deeper.xml");
  ids = collect_project_object_ids(top.path(), cancel);
  ASSERT_FALSE(ids.has_value());
  EXPECT_EQ(ids.error(), "Is a directory");
}

TEST(CollectProjectObjectIds, NothingIsReadThroughALink) {
  TempDir dir;
  testing::write_file(dir / "outside" / "secret.xml", objects_file({{"Secret", "{secret}"}}));
  const fs::path metadata = dir / "project" / "Metadata";
  testing::write_file(metadata / "Bus" / "a.xml", objects_file({{"MixerGroup", "{a}"}}));
  fs::create_symlink(dir / "outside" / "secret.xml", metadata / "Bus" / "linked.xml");
  fs::create_symlink(dir / "outside" / "secret.xml", metadata / "Linked.xml");
  fs::create_directory_symlink(dir / "outside", metadata / "Snapshot");
  // A link in a stem folder only lends its name, as any entry there does.
  fs::create_directories(metadata / "Event");
  fs::create_symlink(dir / "outside" / "secret.xml", metadata / "Event" / "{linked-event}.xml");

  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir / "project", cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_THAT(*ids, UnorderedElementsAre("{a}", "{linked-event}"));
}

// A stem folder of hundreds of names is listed by name and kind alone: every ".xml" name (any case,
// links and folders so named too) gives its id, and nothing else does.
TEST(CollectProjectObjectIds, AStemFolderOfManyNamesGivesEveryXmlName) {
  TempDir dir;
  const fs::path folder = dir / "Metadata" / "AudioFile";
  std::vector<std::string> expected;
  for (int i = 0; i < 600; ++i) {
    const std::string stem = "{a" + std::to_string(i) + "}";
    const char* suffix = i % 5 == 0 ? ".txt" : i % 5 == 1 ? ".XML" : ".xml";
    testing::write_file(folder / (stem + suffix), "");
    if (i % 5 != 0) expected.push_back(stem);
  }
  fs::create_directory(folder / "{folder}.xml");
  fs::create_symlink("{a2}.xml", folder / "{link}.xml");
  fs::create_symlink("nowhere", folder / "{dangling}.xml");
  testing::write_file(folder / "xml", "");
  expected.insert(expected.end(), {"{folder}", "{link}", "{dangling}"});

  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_THAT(*ids, UnorderedElementsAreArray(expected));
}

TEST(CollectProjectObjectIds, ManyFilesInOneFolderAreAllRead) {
  TempDir dir;
  for (int i = 0; i < 100; ++i) {
    const std::string id = "{" + std::to_string(i) + "}";
    testing::write_file(dir / "Metadata" / "Snapshot" / (std::to_string(i) + ".xml"),
                        objects_file({{"Snapshot", id.c_str()}}));
  }
  CancelFlag cancel{false};
  auto ids = collect_project_object_ids(dir.path(), cancel);
  ASSERT_TRUE(ids.has_value()) << ids.error();
  EXPECT_EQ(ids->size(), 100u);
  EXPECT_TRUE(ids->contains("{0}"));
  EXPECT_TRUE(ids->contains("{99}"));
}

}  // namespace
}  // namespace tolvaric::fmod
