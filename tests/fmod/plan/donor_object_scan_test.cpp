/*
 * Checks the scan that turns a donor's object files into a UserObjectIndex, the decision whether
 * that scan is needed, and the hand-over of id search results to the index. The scan tests write
 * real files into a temporary project and steer the changed flag through file times around one
 * baseline moment. The other two tests work on values in memory.
 */
#include "fmod/plan/donor_object_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/user_objects/object_xml.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using user_object_test::object_xml;
using user_object_test::write_object;

constexpr std::int64_t kBase = 1'600'000'000'000;
const DateBaseline kBaseline{
    .timeMs = static_cast<double>(kBase), .share = 0.9, .sampleSize = 100, .spanMs = 0.0};

// Writes a donor object file dated at the base moment unless the user changed it.
fs::path object_file(const fs::path& root, const std::string& kind, const std::string& id,
                     bool changed, const user_object_test::Refs& refs = {}) {
  const auto file = write_object(root, kind, id, object_xml(kind, id, id + " name", refs));
  // A changed file keeps its time of writing, far later than the baseline. The others are set back
  // to exactly kBase, which counts as unchanged.
  if (!changed) testing::set_mtime_ms(file, kBase);
  return file;
}

std::vector<std::string> relative_paths(const UserObjectIndex& index) {
  std::vector<std::string> paths;
  for (const auto& file : index.files)
    paths.push_back(file.relativePath);
  return paths;
}

// Files come out by folder, then by name within a folder, so {g1} precedes {g2} although it is
// written later. With {pp} at position 0, {g1} is at 1 and {g2} at 2, and byId has to agree with
// that.
TEST(ScanDonorUserObjects, ReadsTheScanFoldersInTheirOrderAndNothingElse) {
  TempDir donor;
  TempDir outside;
  object_file(donor.path(), "BankFolder", "{bf}", false);
  object_file(donor.path(), "VCA", "{vca}", true);
  object_file(donor.path(), "Group", "{g2}", false, {{"output", "{master}"}});
  object_file(donor.path(), "Group", "{g1}", true, {{"effectChain", "{fx}"}});
  object_file(donor.path(), "ParameterPreset", "{pp}", true);
  // Read on demand by id, never by the scan.
  object_file(donor.path(), "Event", "{ev}", true);
  object_file(donor.path(), "AudioFile", "{af}", true);
  object_file(donor.path(), "Snapshot", "{snap}", true);
  // No object, not xml, and a link leading out of the project: none of them is indexed.
  testing::write_file(donor / "Metadata/Group/{empty}.xml", "<objects/>");
  testing::write_file(donor / "Metadata/Group/notes.txt", object_xml("Group", "{txt}", "", {}));
  // The content is a valid Group and the link gets an .xml name, so the place it points to is what
  // keeps it out of the index.
  testing::write_file(outside / "foreign.xml", object_xml("Group", "{foreign}", "", {}));
  fs::create_symlink(outside / "foreign.xml", donor / "Metadata/Group/{foreign}.xml");

  CancelFlag cancel{false};
  auto index = scan_donor_user_objects(donor.path(), kBaseline, cancel);
  ASSERT_TRUE(index.has_value()) << index.error();
  EXPECT_EQ(relative_paths(*index),
            (std::vector<std::string>{"Metadata/ParameterPreset/{pp}.xml",
                                      "Metadata/Group/{g1}.xml", "Metadata/Group/{g2}.xml",
                                      "Metadata/VCA/{vca}.xml", "Metadata/BankFolder/{bf}.xml"}));
  EXPECT_EQ(index->root, donor.path());
  EXPECT_EQ(index->baseline, kBaseline);
  EXPECT_EQ(index->byId.at("{g2}"), 2u);
  EXPECT_FALSE(index->byId.contains("{foreign}"));
  EXPECT_TRUE(index->files[1].changed);
  EXPECT_FALSE(index->files[2].changed);
  EXPECT_EQ(index->files[1].name, "{g1} name");
  EXPECT_TRUE(index->missingIds.empty());

  std::set<std::string> ids;
  // Gathers the ids that references point to, {fx} from {g1} and {master} from {g2}, not the ids
  // of the indexed files.
  insert_indexed_reference_ids(*index, ids);
  EXPECT_EQ(ids, (std::set<std::string>{"{fx}", "{master}"}));
}

TEST(ScanDonorUserObjects, PositionsFollowTheFilesWhateverTheThreadsDo) {
  TempDir donor;
  std::vector<std::string> expected;
  for (int i = 0; i < 120; ++i) {
    // Starting at 1000 keeps the numbers at four digits, up to 1119, so order by name equals order
    // of creation.
    const std::string id = "{g" + std::to_string(1000 + i) + "}";
    object_file(donor.path(), "Group", id, i % 3 == 0);
    expected.push_back("Metadata/Group/" + id + ".xml");
  }
  CancelFlag cancel{false};
  // Repeated because thread timing can differ between runs. One file in three is changed, so
  // results stored at wrong positions can show up as wrong flags.
  for (int run = 0; run < 3; ++run) {
    auto index = scan_donor_user_objects(donor.path(), kBaseline, cancel);
    ASSERT_TRUE(index.has_value()) << index.error();
    EXPECT_EQ(relative_paths(*index), expected);
    for (std::size_t i = 0; i < index->files.size(); ++i)
      EXPECT_EQ(index->files[i].changed, i % 3 == 0) << i;
  }
}

TEST(ScanDonorUserObjects, TheFirstFailureInFileOrderEndsTheScan) {
  TempDir donor;
  object_file(donor.path(), "Group", "{g}", true);
  const auto locked = object_file(donor.path(), "VCA", "{vca}", true);
  object_file(donor.path(), "Bank", "{bank}", true);

  // The flag is set before the scan starts, and the error arrives in place of an index.
  CancelFlag cancel{true};
  auto cancelled = scan_donor_user_objects(donor.path(), kBaseline, cancel);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), "FMOD_CANCELLED");

  cancel = false;
  // The guard has to stay in scope until the scan is done. A process that can read the file
  // anyway, such as one run as root, skips the rest, after the cancel check has already run.
  const testing::UnreadableFile lock(locked);
  if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
  auto failed = scan_donor_user_objects(donor.path(), kBaseline, cancel);
  ASSERT_FALSE(failed.has_value());
  // One unreadable file fails the whole scan, and the message names its full path.
  EXPECT_EQ(failed.error(), locked.string() + ": Permission denied");
}

TEST(DonorObjectScanNeeded, AnyReasonToLookAtTheDonorsObjects) {
  ProjectInventory with_objects;
  with_objects.userChanges = UserChanges{};
  with_objects.userChanges->objects.push_back({"Metadata/Group/{g}.xml", "Group"});
  ProjectInventory without_objects;
  // Holds user changes with an empty object list, so the first case shows that their mere presence
  // is no reason to scan.
  without_objects.userChanges = UserChanges{};

  ReferenceStage missing;
  missing.missingReferencesByEvent["a"] = {{"output", "{x}"}};
  ReferenceStage bus;
  bus.outputBusByEvent["a"] = "{bus}";
  const ReferenceStage none;
  const std::vector<std::string> created = {"Mods/New"};

  struct Case {
    const char* what;
    const ReferenceStage* references;
    std::vector<std::string> created;
    const ProjectInventory* donor;
    bool include_events;
    bool needed;
  };
  // Each reason is tried alone. The last two cases differ just in include_events: changed object
  // files call for a scan while events are part of the plan and no longer do when events are left
  // out.
  const Case cases[] = {
      {"nothing at all", &none, {}, &without_objects, true, false},
      {"a missing reference", &missing, {}, &without_objects, true, true},
      {"a missing output bus", &bus, {}, &without_objects, true, true},
      {"a created event", &none, created, &without_objects, true, true},
      {"changed object files", &none, {}, &with_objects, true, true},
      {"changed object files, events left out", &none, {}, &with_objects, false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(donor_object_scan_needed(*c.references, c.created, *c.donor, c.include_events),
              c.needed)
        << c.what;
}

TEST(StoreIdSearchResults, TheIndexLearnsWhatTheEventFileSearchFound) {
  UserObjectIndex index;
  IdSearch search;
  search.inEventFileIds = {"{resolved}"};
  search.containingEventIds["{instrument}"] = "{host}";
  // Both results land in the index fields of the same names; the map leads from an id to the event
  // that contains it, here from {instrument} to {host}.
  store_id_search_results(index, search);
  EXPECT_EQ(index.inEventFileIds, (std::unordered_set<std::string>{"{resolved}"}));
  EXPECT_EQ(index.containingEventIds.at("{instrument}"), "{host}");
}

}  // namespace
}  // namespace tolvaric::fmod
