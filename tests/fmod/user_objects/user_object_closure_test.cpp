/*
 * Checks the walk that gathers the donor object files a migrated event needs in the target
 * project. Starting from a list of references, it follows each id through the index, or reads a
 * file from the donor on demand, until it reaches ids that are already present. The result is
 * Collected with positions in the index, Missing with the relationships that could not be
 * satisfied, or Failed with a message. The Projects fixture holds the index and the set of present
 * ids, and both carry over from one walk to the next within a test.
 */
#include "fmod/user_objects/user_object_closure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/test_support.h"
#include "fmod/user_objects/object_xml.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using user_object_test::object_xml;
using user_object_test::Refs;
using user_object_test::write_object;
using Outcome = UserObjectClosure::Outcome;

// Files dated to this moment count as unchanged. Freshly written ones keep the current time, lie
// outside the baseline and count as changed.
constexpr std::int64_t kBase = 1'600'000'000'000;
const DateBaseline kBaseline{
    .timeMs = static_cast<double>(kBase), .share = 0.9, .sampleSize = 100, .spanMs = 0.0};

// A donor with an index filled the way the object scan fills it, and an empty target.
struct Projects {
  TempDir donor;
  TempDir target;
  UserObjectIndex index;
  // Ids the target already has, where the walk stops. A successful walk adds the ids it brings, so
  // a later walk does not bring them again.
  ObjectIdSet present{"{master}"};

  Projects() {
    index.root = donor.path();
    index.baseline = kBaseline;
  }

  // Writes a donor object file (dated inside the baseline unless changed) and scans it.
  std::size_t scanned(const std::string& kind, const std::string& id, bool changed,
                      const Refs& refs = {}, const std::string& name = "") {
    const auto file = write_object(donor.path(), kind, id, object_xml(kind, id, name, refs));
    if (!changed) testing::set_mtime_ms(file, kBase);
    auto record = read_user_object_file(donor.path(), kind, file, kBaseline);
    // The outer value tells whether the file could be read, the inner one whether it gave a
    // record. Both are needed before the record is moved into the index below.
    EXPECT_TRUE(record && *record);
    // The returned position is what the expected closures list.
    return add_user_object_file(index, std::move(**record));
  }

  // A donor Event file, found by id on demand rather than by the scan.
  void event_file(const std::string& id, bool changed, const Refs& refs = {}) {
    // The file is left out of the index on purpose, so the walk has to find it under the donor
    // root by its id and add it to the index itself.
    const auto file = write_object(donor.path(), "Event", id, object_xml("Event", id, "", refs));
    if (!changed) testing::set_mtime_ms(file, kBase);
  }

  UserObjectClosure walk(const std::vector<ObjectReference>& references) {
    return collect_user_object_closure(index, references, present, target.path());
  }
};

TEST(CollectUserObjectClosure, TakesAUserBusAndWhatItPointsAtLastReferenceFirst) {
  Projects p;
  const auto bus = p.scanned("Group", "{bus}", true,
                             {{"output", "{master}"}, {"effectChain", "{fx}"}, {"vca", "{vca}"}});
  const auto vca = p.scanned("VCA", "{vca}", true);
  // An unchanged effect preset or preset folder is still brought along, unlike an unchanged bus.
  const auto fx = p.scanned("EffectPreset", "{fx}", false, {{"folder", "{fxf}"}});
  const auto fxf = p.scanned("EffectPresetFolder", "{fxf}", false);

  const auto first = p.walk({{"output", "{bus}"}});
  // The bus comes first, then its references from last to first: the vca, then the effect chain,
  // followed by the folder that the chain points at. The output {master} is already present and
  // adds nothing.
  EXPECT_EQ(first, (UserObjectClosure{Outcome::Collected, {bus, vca, fx, fxf}, {}, {}}));
  for (const char* id : {"{bus}", "{vca}", "{fx}", "{fxf}", "{master}"})
    EXPECT_TRUE(p.present.contains(id)) << id;

  // A second event on the same bus: everything is there already.
  EXPECT_EQ(p.walk({{"output", "{bus}"}}), (UserObjectClosure{Outcome::Collected, {}, {}, {}}));
}

TEST(CollectUserObjectClosure, AnObjectThatCannotBeBroughtLeavesItsRelationshipMissing) {
  struct Case {
    const char* what;
    std::function<void(Projects&)> setup;
    std::vector<std::string> missing;
  };
  const Case cases[] = {
      {"unchanged bus the target dropped",
       [](Projects& p) { p.scanned("Group", "{bus}", false); },
       {"output"}},
      {"no file defines the id", [](Projects&) {}, {"output"}},
      {"the target has the bus file",
       [](Projects& p) {
         p.scanned("Group", "{bus}", true);
         // The text is not even XML, so a file at the same path is enough to stop the bus from
         // being brought.
         testing::write_file(p.target / "Metadata/Group/{bus}.xml", "target's own");
       },
       {"output"}},
      {"the target has a folder at that path",
       [](Projects& p) {
         p.scanned("Group", "{bus}", true);
         fs::create_directories(p.target / "Metadata/Group/{bus}.xml");
       },
       {"output"}},
      {"the target already has one of the file's ids",
       [](Projects& p) {
         // One file may define several objects and is brought whole or not at all. The bus itself
         // is new to the target, but the second object's id is not.
         const auto file = write_object(
             p.donor.path(), "Group", "{bus}",
             "<objects><object class=\"Group\" id=\"{bus}\"/><object class=\"MixerInput\" "
             "id=\"{shared}\"/></objects>");
         add_user_object_file(p.index,
                              **read_user_object_file(p.donor.path(), "Group", file, kBaseline));
         p.present.insert("{shared}");
       },
       {"output"}},
      {"a branch deeper down is missing",
       [](Projects& p) {
         // The effect chain can be brought, the parameter cannot. The relationship reported is the
         // one that failed, not the output through which the walk reached the bus.
         p.scanned("Group", "{bus}", true, {{"effectChain", "{fx}"}, {"parameter", "{gone}"}});
         p.scanned("EffectPreset", "{fx}", false);
       },
       {"parameter"}},
  };
  for (const auto& c : cases) {
    Projects p;
    c.setup(p);
    // Copied after the setup, because one of the cases adds an id to the set itself.
    const ObjectIdSet before = p.present;
    const auto closure = p.walk({{"output", "{bus}"}});
    EXPECT_EQ(closure.outcome, Outcome::Missing) << c.what;
    EXPECT_EQ(closure.missing, c.missing) << c.what;
    // A walk that ends with something missing must not leave behind ids it reached on the way,
    // such as the bus and effect preset of the last case. Otherwise later walks would take them
    // for present though their files were not brought.
    EXPECT_EQ(p.present, before) << c.what;
  }
}

TEST(CollectUserObjectClosure, MissingRelationshipsAreSortedOnce) {
  Projects p;
  const auto closure =
      p.walk({{"output", "{a}"}, {"effect", "{b}"}, {"output", "{c}"}, {"master", "{master}"}});
  // Both {a} and {c} are missing under "output", which is listed once, and the names come out
  // sorted. {master} is present, so "master" is not among them.
  EXPECT_EQ(closure, (UserObjectClosure{Outcome::Missing, {}, {"effect", "output"}, {}}));
}

TEST(CollectUserObjectClosure, AnUnchangedEventIsTakenOnlyWhenNestedInAnExistingDonorEvent) {
  Projects p;
  // The parent is the migrated event itself, so it is present.
  p.event_file("{parent}", false);
  p.present.insert("{parent}");
  p.event_file("{nested}", false, {{"folder", "{parent}"}, {"output", "{master}"}});
  // No Event file has the id {eventfolder}, so this event lies in an ordinary folder and being
  // unchanged keeps it out.
  p.event_file("{loose}", false, {{"folder", "{eventfolder}"}});
  // A folder id that would reach a file outside the Event folder does not make an event nested.
  testing::write_file(p.donor / "Metadata" / "secret.xml", object_xml("Event", "{s}", "", {}));
  p.event_file("{crafted}", false, {{"folder", "../secret"}});

  const auto nested = p.walk({{"event", "{nested}"}});
  ASSERT_EQ(nested.outcome, Outcome::Collected);
  ASSERT_EQ(nested.positions.size(), 1u);
  // The event was not scanned beforehand, so its position refers to an entry that the walk added.
  EXPECT_EQ(p.index.files[nested.positions[0]].relativePath, "Metadata/Event/{nested}.xml");
  EXPECT_EQ(p.walk({{"event", "{loose}"}}).missing, std::vector<std::string>{"event"});
  EXPECT_EQ(p.walk({{"event", "{crafted}"}}).missing, std::vector<std::string>{"event"});
}

TEST(IsNestedEventFile, AFolderIdThatCouldNameAnotherFileNeverMakesAnEventNested) {
  Projects p;
  // Files that each unsafe folder id would reach if it were joined into a path as it is.
  testing::write_file(p.donor / "Metadata" / "secret.xml", object_xml("Event", "{s}", "", {}));
  // The folder id ".." with ".xml" appended gives exactly this file name.
  testing::write_file(p.donor / "Metadata" / "Event" / "...xml",
                      object_xml("Event", "{d}", "", {}));
  testing::write_file(p.donor / "Metadata" / "Event" / "a:b.xml",
                      object_xml("Event", "{c}", "", {}));
  // Where a backslash is an ordinary character, this is a single file inside the Event folder. The
  // id must then be refused for its form, as the file does exist.
  testing::write_file(p.donor / "Metadata" / "Event" / "..\\secret.xml",
                      object_xml("Event", "{b}", "", {}));
  // The id with a null character needs its length of 3 spelled out, since the string would
  // otherwise end after the "a".
  const std::string folder_ids[] = {"../secret", "..\\secret",           "..", ".",
                                    "a:b",       std::string("a\0b", 3), ""};
  for (const std::string& folder : folder_ids) {
    UserObjectFile file;
    file.kind = "Event";
    file.references = {{"folder", folder}};
    EXPECT_FALSE(is_nested_event_file(p.index, file)) << folder;
  }
  // The same check passes for a parent event file that does exist.
  p.event_file("{parent}", false);
  UserObjectFile child;
  child.kind = "Event";
  // The folder reference comes second here, so all references have to be searched, not just the
  // first.
  child.references = {{"output", "{master}"}, {"folder", "{parent}"}};
  EXPECT_TRUE(is_nested_event_file(p.index, child));
  // The references stay the same, so it is the kind alone that turns the answer round.
  child.kind = "Group";
  EXPECT_FALSE(is_nested_event_file(p.index, child));
}

TEST(CollectUserObjectClosure, AConflictingEventIsMissingEvenWhenChanged) {
  Projects p;
  // The event is marked as changed, which would normally be enough to bring it, so the conflict is
  // the only thing holding it back.
  p.event_file("{ev}", true);
  p.index.conflictingEventIds.insert("{ev}");
  EXPECT_EQ(p.walk({{"event", "{ev}"}}).missing, std::vector<std::string>{"event"});
  EXPECT_FALSE(p.present.contains("{ev}"));
}

TEST(CollectUserObjectClosure, IdsInsideEventFilesArePresentOrFollowTheirEvent) {
  Projects p;
  // An id in this set needs no file of its own. An id in containingEventIds is satisfied by
  // bringing the event file that holds it, here {host} for {instrument}.
  p.index.inEventFileIds.insert("{resolved}");
  p.index.containingEventIds.emplace("{instrument}", "{host}");
  p.event_file("{host}", true, {{"output", "{master}"}});

  const auto closure = p.walk({{"sound", "{resolved}"}, {"instrument", "{instrument}"}});
  ASSERT_EQ(closure.outcome, Outcome::Collected);
  // Two references lead to one file: {resolved} adds nothing and {instrument} adds its host.
  ASSERT_EQ(closure.positions.size(), 1u);
  EXPECT_EQ(p.index.files[closure.positions[0]].relativePath, "Metadata/Event/{host}.xml");
  EXPECT_TRUE(p.present.contains("{host}"));
  // The host brought once stands for the id it contains.
  EXPECT_EQ(p.walk({{"instrument", "{instrument}"}}),
            (UserObjectClosure{Outcome::Collected, {}, {}, {}}));
}

TEST(CollectUserObjectClosure, AnUnchangedAudioFileAndItsChainAreTaken) {
  Projects p;
  p.scanned("Group", "{bus}", true, {{"audioFile", "{af}"}});
  const auto file =
      write_object(p.donor.path(), "AudioFile", "{af}", object_xml("AudioFile", "{af}", "", {}));
  // The audio file is neither scanned nor changed, yet it is found by its id and brought, where an
  // unchanged bus would be reported missing.
  testing::set_mtime_ms(file, kBase);
  const auto closure = p.walk({{"output", "{bus}"}});
  ASSERT_EQ(closure.outcome, Outcome::Collected);
  ASSERT_EQ(closure.positions.size(), 2u);
  EXPECT_EQ(p.index.files[closure.positions[1]].kind, "AudioFile");
  EXPECT_FALSE(p.index.files[closure.positions[1]].changed);
}

TEST(CollectUserObjectClosure, AnUnreadableObjectFileFailsTheWalk) {
  Projects p;
  p.scanned("Group", "{bus}", true, {{"event", "{ev}"}});
  const auto file =
      write_object(p.donor.path(), "Event", "{ev}", object_xml("Event", "{ev}", "", {}));
  const testing::UnreadableFile lock(file);
  // A process with full rights can read the file regardless, and the failure under test would not
  // occur.
  if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
  const auto closure = p.walk({{"output", "{bus}"}});
  // A file that exists but cannot be read is a failure with its path and reason, not a missing
  // relationship, and no positions are handed out.
  EXPECT_EQ(closure,
            (UserObjectClosure{Outcome::Failed, {}, {}, file.string() + ": Permission denied"}));
  // The bus was reached before the error, so this shows that a failed walk does not record it as
  // present.
  EXPECT_FALSE(p.present.contains("{bus}"));
}

}  // namespace
}  // namespace tolvaric::fmod
