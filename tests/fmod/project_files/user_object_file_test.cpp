/*
 * Exercises read_user_object_file, which turns one metadata XML file into a UserObjectFile record.
 * The tests write real files into a TempDir, read them back and check the result in two layers:
 * the outer one tells failure from success, the inner one tells whether there was a record at all.
 * The shared kBaseline decides whether a file counts as changed, so tests that check this flag set
 * the file's modification time themselves.
 */
#include "fmod/project_files/user_object_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Milliseconds since the epoch, the unit set_mtime_ms takes, so offsets such as kBase + 5000 mean
// five seconds later.
constexpr std::int64_t kBase = 1'700'000'000'000;
const DateBaseline kBaseline{
    .timeMs = static_cast<double>(kBase), .share = 0.9, .sampleSize = 600, .spanMs = 10'000.0};

// The masterAssetFolder relationship points at {root}, an id no object in this file has, so it
// must show up in the record's references.
std::string audio_file_xml(const std::string& asset_path) {
  return fixturegen::render_objects({fixturegen::XmlObject{"AudioFile", "{af}"}
                                         .prop("assetPath", asset_path)
                                         .rel("masterAssetFolder", "{root}")},
                                    "Studio.02.02.00");
}

TEST(ReadUserObjectFile, ReadsTheRecordOfAFile) {
  TempDir dir;
  const fs::path file = dir / "Metadata" / "Snapshot" / "{snap}.xml";
  // The properties relationship points at {prop}, an object in this same file, while {mixer} is
  // defined elsewhere. Both objects have a name, which shows whose name the record takes.
  testing::write_file(file, R"(<objects>
	<object class="Snapshot" id="{snap}">
		<property name="volume"><value>1</value></property>
		<property name="name"><value>Quiet &amp; calm</value></property>
		<relationship name="properties"><destination>{prop}</destination></relationship>
		<relationship name="mixer"><destination>{mixer}</destination></relationship>
	</object>
	<object class="SnapshotProperty" id="{prop}">
		<property name="name"><value>inner</value></property>
	</object>
</objects>)");
  // Five seconds after the baseline time is inside its 10-second span, so changed is expected to
  // be false.
  testing::set_mtime_ms(file, kBase + 5000);

  auto record = read_user_object_file(dir.path(), "Snapshot", file, kBaseline);
  ASSERT_TRUE(record.has_value()) << record.error();
  ASSERT_TRUE(record->has_value());
  // The name keeps its XML escape exactly as written, both object ids are listed in file order,
  // and only the link that leaves the file, mixer, counts as a reference.
  const UserObjectFile expected{
      .relativePath = "Metadata/Snapshot/{snap}.xml",
      .kind = "Snapshot",
      .name = "Quiet &amp; calm",
      .objectIds = {"{snap}", "{prop}"},
      .references = {{"mixer", "{mixer}"}},
      .assetPath = std::nullopt,
      .changed = false,
  };
  EXPECT_EQ(**record, expected);
}

TEST(ReadUserObjectFile, ChangedIsTheChangeWindowOfTheBaseline) {
  TempDir dir;
  const fs::path file = dir / "Metadata" / "Bus" / "b.xml";
  // A bare self-closing object without an objects wrapper still gives a record.
  testing::write_file(file, R"(<object class="MixerGroup" id="{b}"/>)");
  struct Case {
    std::int64_t mtime;
    bool changed;
  };
  // The window runs from the baseline time to that time plus spanMs, with 2000 ms of slack at both
  // ends.
  const std::int64_t upper = kBase + 10'000 + 2000;
  // Both limits are inclusive: offsets 12000 and -2000 are unchanged, while 12001 and -2001, one
  // millisecond further out, are changed.
  const Case cases[] = {
      {upper, false},       {upper + 1, true}, {kBase - 2000, false},
      {kBase - 2001, true}, {kBase, false},
  };
  for (const auto& c : cases) {
    testing::set_mtime_ms(file, c.mtime);
    auto record = read_user_object_file(dir.path(), "Bus", file, kBaseline);
    ASSERT_TRUE(record.has_value() && record->has_value());
    EXPECT_EQ((*record)->changed, c.changed) << c.mtime - kBase;
    // An object without a name property gives an empty name, not an error.
    EXPECT_EQ((*record)->name, "");
  }
}

TEST(ReadUserObjectFile, AudioFileAssetPathOnlyWhenTheAssetExistsInsideTheProject) {
  TempDir dir;
  const fs::path project = dir / "project";
  testing::write_file(project / "Assets" / "sfx" / "boom.wav", "");
  testing::write_file(dir / "outside.wav", "");
  // With this link, Assets/up/outside.wav leads to an existing file outside the project. Like
  // ../../outside.wav, it must be refused because of where it ends up, not because the file is
  // missing.
  fs::create_directory_symlink(dir.path(), project / "Assets" / "up");
  const fs::path file = project / "Metadata" / "AudioFile" / "{af}.xml";

  struct Case {
    std::string kind;
    std::string property;
    std::optional<std::string> asset_path;
  };
  // Backslashes become slashes and leading separators are dropped, so \sfx\boom.wav gives
  // Assets/sfx/boom.wav. The last two rows name an existing asset but pass another kind, which
  // shows that the kind must match AudioFile exactly, case included.
  const Case cases[] = {
      {"AudioFile", "\\sfx\\boom.wav", "Assets/sfx/boom.wav"},
      {"AudioFile", "sfx/boom.wav", "Assets/sfx/boom.wav"},
      {"AudioFile", "//sfx/boom.wav", "Assets/sfx/boom.wav"},
      {"AudioFile", "sfx/./boom.wav", "Assets/sfx/./boom.wav"},  // kept as written
      {"AudioFile", "\\sfx\\missing.wav", std::nullopt},
      {"AudioFile", "SFX/BOOM.WAV", std::nullopt},  // names are case-sensitive here
      {"AudioFile", "", std::nullopt},
      {"AudioFile", "../../outside.wav", std::nullopt},
      {"AudioFile", "up/outside.wav", std::nullopt},
      {"Asset", "\\sfx\\boom.wav", std::nullopt},
      {"audiofile", "\\sfx\\boom.wav", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::write_file(file, audio_file_xml(c.property));
    auto record = read_user_object_file(project, c.kind, file, kBaseline);
    ASSERT_TRUE(record.has_value() && record->has_value()) << c.property;
    EXPECT_EQ((*record)->assetPath, c.asset_path) << c.kind << " " << c.property;
    // The file stays in Metadata/AudioFile throughout, so for the kind Asset this expects
    // Metadata/Asset/{af}.xml: the path is built from the kind passed in and the file name, not
    // from the real folder.
    EXPECT_EQ((*record)->relativePath, "Metadata/" + c.kind + "/{af}.xml");
    EXPECT_EQ((*record)->references,
              (std::vector<ObjectReference>{{"masterAssetFolder", "{root}"}}));
  }
}

// Only b.wav exists on disk. Taking the property from the earlier Other object would give a.wav,
// and so no asset path.
TEST(ReadUserObjectFile, AssetPathComesFromTheFirstAudioFileObject) {
  TempDir dir;
  testing::write_file(dir / "Assets" / "b.wav", "");
  const fs::path file = dir / "Metadata" / "AudioFile" / "{af}.xml";
  testing::write_file(file, R"(<object class="Other" id="{o}">
<property name="assetPath"><value>a.wav</value></property></object>
<object class="AudioFile" id="{af}"><property name="assetPath"><value>b.wav</value></property>
</object>)");
  auto record = read_user_object_file(dir.path(), "AudioFile", file, kBaseline);
  ASSERT_TRUE(record.has_value() && record->has_value());
  EXPECT_EQ((*record)->assetPath, "Assets/b.wav");
}

// Both cases are a success with an empty inner value, so a caller can skip such files without
// treating them as errors.
TEST(ReadUserObjectFile, NoResultForAGoneFileOrAFileWithoutObjects) {
  TempDir dir;
  testing::write_file(dir / "Metadata" / "Bus" / "empty.xml", "<objects>\n</objects>\n");
  for (const char* name : {"missing.xml", "empty.xml"}) {
    auto record =
        read_user_object_file(dir.path(), "Bus", dir / "Metadata" / "Bus" / name, kBaseline);
    ASSERT_TRUE(record.has_value()) << name << ": " << record.error();
    EXPECT_FALSE(record->has_value()) << name;
  }
}

TEST(ReadUserObjectFile, AnUnreadableFileGivesItsPathAndTheSystemsText) {
  TempDir dir;
  const fs::path file = dir / "Metadata" / "Bus" / "folder.xml";
  // A folder at the file's path exists but cannot be read as a file, which sets this failure apart
  // from the missing file that gives no result.
  fs::create_directories(file);
  auto record = read_user_object_file(dir.path(), "Bus", file, kBaseline);
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error(), file.string() + ": Is a directory");
}

}  // namespace
}  // namespace tolvaric::fmod
