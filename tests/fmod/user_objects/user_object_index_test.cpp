/*
 * Checks how object files are entered in an index by id, and how a single id is looked up on disk.
 * The lookup tests write small XML files into a temporary project and query an index that starts
 * out empty. They then check both the answer and what the index recorded. A lookup ends in one of
 * three ways: a position in the index's file list, an empty optional, or an error text that names
 * the file. The index keeps state between calls, so the order of lookups and disk changes within a
 * test matters.
 */
#include "fmod/user_objects/user_object_index.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "fmod/user_objects/object_xml.h"

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::user_object_index_tests {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using user_object_test::object_xml;
using user_object_test::write_object;

constexpr std::int64_t kBase = 1'600'000'000'000;
// With a span of zero, a file dated exactly kBase counts as unchanged, which the first lookup test
// relies on.
const DateBaseline kBaseline{
    .timeMs = static_cast<double>(kBase), .share = 0.9, .sampleSize = 100, .spanMs = 0.0};

UserObjectIndex index_for(const fs::path& root) {
  UserObjectIndex index;
  index.root = root;
  index.baseline = kBaseline;
  return index;
}

UserObjectFile file_with_ids(const std::string& path, std::vector<std::string> ids) {
  UserObjectFile file;
  file.relativePath = path;
  file.kind = "Group";
  file.objectIds = std::move(ids);
  return file;
}

TEST(AddUserObjectFile, AnIdKeepsTheFirstFileThatDefinesIt) {
  UserObjectIndex index;
  // The return value is the file's position in index.files. Both files list "{s}", so the later
  // checks show that position 0 keeps it while "{b}" still gets position 1.
  EXPECT_EQ(add_user_object_file(index, file_with_ids("Metadata/Group/a.xml", {"{a}", "{s}"})), 0u);
  EXPECT_EQ(add_user_object_file(index, file_with_ids("Metadata/Group/b.xml", {"{b}", "{s}"})), 1u);
  EXPECT_EQ(index.files.size(), 2u);
  EXPECT_EQ(index.byId.at("{a}"), 0u);
  EXPECT_EQ(index.byId.at("{b}"), 1u);
  EXPECT_EQ(index.byId.at("{s}"), 0u);
}

TEST(FindUserObjectFile, ReadsTheFileNamedByTheIdOnceAndRemembersVainSearches) {
  TempDir dir;
  const auto event = write_object(dir.path(), "Event", "{ev}",
                                  object_xml("Event", "{ev}", "Boom", {{"folder", "{f}"}}));
  // Without this the file would carry the time of the test run, and the check that it is unchanged
  // would have no date to rest on.
  testing::set_mtime_ms(event, kBase);
  auto index = index_for(dir.path());

  auto found = find_user_object_file(index, "{ev}");
  ASSERT_TRUE(found.has_value()) << found.error();
  ASSERT_EQ(*found, 0u);
  const UserObjectFile& file = index.files[0];
  EXPECT_EQ(file.relativePath, "Metadata/Event/{ev}.xml");
  EXPECT_EQ(file.kind, "Event");
  EXPECT_EQ(file.name, "Boom");
  EXPECT_FALSE(file.changed);

  // Known ids and vain searches are answered from memory, whatever the disk says later.
  fs::remove(event);
  EXPECT_EQ(find_user_object_file(index, "{ev}").value(), std::optional<std::size_t>(0));
  EXPECT_EQ(find_user_object_file(index, "{none}").value(), std::nullopt);
  EXPECT_TRUE(index.missingIds.contains("{none}"));
  // The file is written after the vain search on purpose: the id is already in missingIds, so the
  // next lookup must still come back empty.
  write_object(dir.path(), "Asset", "{none}", object_xml("Asset", "{none}", "", {}));
  EXPECT_EQ(find_user_object_file(index, "{none}").value(), std::nullopt);
  EXPECT_EQ(index.files.size(), 1u);
}

TEST(FindUserObjectFile, TriesTheKindsInOrderAndSkipsAFileWhoseFirstObjectIsAnother) {
  TempDir dir;
  // The Event file holds the id only as its second object: not the file that defines it.
  write_object(dir.path(), "Event", "{x}",
               "<objects><object class=\"Event\" id=\"{other}\"/>"
               "<object class=\"Track\" id=\"{x}\"/></objects>");
  // AudioFile and Asset both define "{x}", so the kind found shows that AudioFile is tried before
  // Asset.
  write_object(dir.path(), "AudioFile", "{x}", object_xml("AudioFile", "{x}", "", {}));
  write_object(dir.path(), "Asset", "{x}", object_xml("Asset", "{x}", "", {}));
  // A file with no objects at all is passed over like one with the wrong first object, and the
  // search goes on to later kinds.
  write_object(dir.path(), "Event", "{empty}", "no objects here");
  write_object(dir.path(), "EncodingSetting", "{empty}",
               object_xml("EncodingSetting", "{empty}", "", {}));
  auto index = index_for(dir.path());

  auto found = find_user_object_file(index, "{x}");
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ(index.files[**found].kind, "AudioFile");
  found = find_user_object_file(index, "{empty}");
  ASSERT_TRUE(found.has_value() && found->has_value());
  EXPECT_EQ(index.files[**found].kind, "EncodingSetting");
}

TEST(FindUserObjectFile, AnIdThatCouldLeaveTheObjectFolderIsNeverLookedUp) {
  TempDir dir;
  // Files a crafted id could reach if it were joined into a path.
  testing::write_file(dir / "Metadata" / "secret.xml", object_xml("Event", "../secret", "", {}));
  // This is the name that the id "." gives once ".xml" is appended.
  testing::write_file(dir / "Metadata" / "Event" / "..xml", object_xml("Event", ".", "", {}));
  write_object(dir.path(), "Event", "a:b", object_xml("Event", "a:b", "", {}));
  // The explicit length 4 keeps the embedded null character after "{a}" and drops the "x". Without
  // it the string would end at the null and become the ordinary id "{a}".
  const std::string ids[] = {"../secret", "..\\secret", ".", "..", "a:b", std::string("{a}\0x", 4),
                             ""};
  auto index = index_for(dir.path());
  for (const auto& id : ids) {
    auto found = find_user_object_file(index, id);
    ASSERT_TRUE(found.has_value()) << id;
    EXPECT_EQ(*found, std::nullopt) << id;
  }
  EXPECT_TRUE(index.files.empty());
  // Refused ids are not remembered as vain searches, unlike a well-formed id that has no file.
  EXPECT_TRUE(index.missingIds.empty());
}

TEST(FindUserObjectFile, ALinkIsFollowedOnlyInsideTheProject) {
  TempDir outside;
  TempDir dir;
  const auto foreign = outside / "foreign.xml";
  testing::write_file(foreign, object_xml("Event", "{out}", "", {}));
  fs::create_directories(dir / "Metadata" / "Event");
  fs::create_symlink(foreign, dir / "Metadata" / "Event" / "{out}.xml");
  const auto inner = dir / "inner.xml";
  testing::write_file(inner, object_xml("Event", "{in}", "", {}));
  fs::create_symlink(inner, dir / "Metadata" / "Event" / "{in}.xml");
  auto index = index_for(dir.path());

  EXPECT_EQ(find_user_object_file(index, "{out}").value(), std::nullopt);
  auto found = find_user_object_file(index, "{in}");
  ASSERT_TRUE(found.has_value() && found->has_value());
  // The recorded path is that of the link under Metadata/Event, not that of the file it leads to.
  EXPECT_EQ(index.files[**found].relativePath, "Metadata/Event/{in}.xml");
}

TEST(FindUserObjectFile, AFileThatCannotBeReadIsTheError) {
  TempDir dir;
  const auto file =
      write_object(dir.path(), "Event", "{locked}", object_xml("Event", "{locked}", "", {}));
  const testing::UnreadableFile lock(file);
  // Some processes, such as those run by root, can read the file regardless of its mode, and then
  // there is no failure to test.
  if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
  auto index = index_for(dir.path());
  auto found = find_user_object_file(index, "{locked}");
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error(), file.string() + ": Permission denied");
  // A failed read is not a vain search: the next lookup tries the disk again.
  EXPECT_FALSE(index.missingIds.contains("{locked}"));
}

TEST(IsUserObjectKind, OnlyTheKindsAUserMakesAndThePlanCanBring) {
  for (const char* kind : {"VCA", "Bank", "Group", "Event", "Asset", "Return", "AudioFile",
                           "BankFolder", "EventFolder", "EffectPreset", "ParameterPreset",
                           "EncodingSetting", "EffectPresetFolder", "ParameterPresetFolder"})
    EXPECT_TRUE(is_user_object_kind(kind)) << kind;
  // Matching is exact: lower case, a trailing space and the empty string are all refused.
  for (const char* kind : {"Snapshot", "MixerInput", "vca", "Group ", "", "Workspace", "Mixer"})
    EXPECT_FALSE(is_user_object_kind(kind)) << kind;
}

}  // namespace
}  // namespace tolvaric::fmod::user_object_index_tests
