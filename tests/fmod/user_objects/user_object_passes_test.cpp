/*
 * Runs the user-object passes over small hand-built donor and target projects and checks what they
 * bring, describe as missing or leave behind. Each test fills a fixture with files, inventory
 * records and missing references, calls run() once, and reads the results. The passes also change
 * what they are given: resolved events leave the missing map, brought ids join the present set,
 * and conflicting event ids are noted in the index. Fixtures are therefore not reused between
 * cases. Positions in the results refer to the index's file list and are turned into paths for
 * comparison.
 */
#include "fmod/user_objects/user_object_passes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/user_objects/object_xml.h"

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::user_object_passes_tests {
namespace {

using testing::TempDir;
using user_object_test::object_xml;
using user_object_test::Refs;
using user_object_test::write_object;

constexpr std::int64_t kBase = 1'600'000'000'000;
// Files dated exactly kBase count as unchanged against this baseline, since its span is zero.
// Files left with their writing time count as changed.
const DateBaseline kBaseline{
    .timeMs = static_cast<double>(kBase), .share = 0.9, .sampleSize = 100, .spanMs = 0.0};

// A donor and a target with inventories of events only, and the donor's index filled by hand the
// way the scan fills it.
struct Passes {
  TempDir donor_dir;
  TempDir target_dir;
  ProjectInventory donor;
  ProjectInventory target;
  UserObjectIndex index;
  // The master bus is present from the start, so a reference to "{master}" needs no donor file and
  // counts as satisfied.
  ObjectIdSet present{"{master}"};
  MissingReferenceMap missing;
  OutputBusMap buses;
  std::vector<std::string> created;
  CancelFlag cancel{false};

  // The index must point at the donor folder and carry the baseline before the run, because events
  // are read from disk by id and dated at that moment.
  Passes() {
    index.root = donor_dir.path();
    index.baseline = kBaseline;
  }

  // A donor object file of a scanned kind, added to the index.
  std::size_t object(const std::string& kind, const std::string& id, bool changed,
                     const Refs& refs = {}, const std::string& name = "") {
    // A file just written has the current time and so counts as changed. Setting its time back to
    // kBase is what makes it unchanged.
    const auto file = write_object(donor_dir.path(), kind, id, object_xml(kind, id, name, refs));
    if (!changed) testing::set_mtime_ms(file, kBase);
    // The two stars unwrap first the expected and then the optional, so this helper is only fit
    // for files that are known to read well. The position returned is the one in index.files.
    return add_user_object_file(index,
                                **read_user_object_file(donor_dir.path(), kind, file, kBaseline));
  }
  // A donor event (record and file); found by id when a walk needs it.
  void donor_event(const std::string& path, const std::string& id, bool changed,
                   const Refs& refs = {}) {
    // Unlike object(), this does not enter the file in the index. The passes have to find it
    // through the id lookup, which is also what lets a test make that read fail.
    const auto file =
        write_object(donor_dir.path(), "Event", id, object_xml("Event", id, "", refs));
    if (!changed) testing::set_mtime_ms(file, kBase);
    donor.events[path] =
        EventRecord{.id = id, .path = path, .file = "Metadata/Event/" + id + ".xml"};
  }
  // Sets up three things that the passes can tell apart: the inventory record, the file on disk
  // and the id in the present set. Some cases below set only one of them to see which one decides.
  void target_event(const std::string& path, const std::string& id) {
    target.events[path] =
        EventRecord{.id = id, .path = path, .file = "Metadata/Event/" + id + ".xml"};
    testing::write_file(target_dir / ("Metadata/Event/" + id + ".xml"), "<objects/>");
    present.insert(id);
  }
  // Puts a file on the target's disk without adding its id to the present set, so only a check of
  // the path can notice it.
  void target_file(const std::string& relative) {
    testing::write_file(target_dir / relative, "target's own");
  }

  std::expected<UserObjectPassResults, std::string> run(bool with_index = true) {
    // The input holds pointers to the fixture's members, so the fixture has to outlive the call.
    // Without an index, the present set is passed as null too.
    const UserObjectPassInput input{&target, &donor, target_dir.path(), &created, &cancel};
    return run_user_object_passes(with_index ? &index : nullptr, missing, buses,
                                  with_index ? &present : nullptr, input);
  }
  std::string path_of(std::size_t position) const { return index.files[position].relativePath; }
  std::vector<std::string> paths_of(const std::vector<std::size_t>& positions) const {
    std::vector<std::string> paths;
    for (const auto position : positions)
      paths.push_back(path_of(position));
    return paths;
  }
};

TEST(UserObjectPasses, AUserBusTravelsWithTheFirstEventAndIsPresentForTheSecond) {
  Passes p;
  p.object("Group", "{bus}", true, {{"output", "{master}"}, {"effectChain", "{fx}"}}, "User FX");
  // This preset is unchanged and still travels, because the changed bus refers to it and the
  // target lacks it. An unchanged bus is treated differently, as the next test shows.
  p.object("EffectPreset", "{fx}", false, {}, "Old Reverb");
  p.donor_event("B/Second", "{e2}", true);
  p.donor_event("A/First", "{e1}", true);
  // "B/Second" is entered first, yet "A/First" is the one that receives the bus. The order of the
  // event paths decides, not the order of insertion.
  p.missing["B/Second"] = {{"output", "{bus}"}};
  p.missing["A/First"] = {{"output", "{bus}"}};

  auto results = p.run();
  ASSERT_TRUE(results.has_value()) << results.error();
  EXPECT_TRUE(p.missing.empty());
  ASSERT_EQ(results->userObjectsByEvent.size(), 2u);
  EXPECT_EQ(
      p.paths_of(results->userObjectsByEvent.at("A/First")),
      (std::vector<std::string>{"Metadata/Group/{bus}.xml", "Metadata/EffectPreset/{fx}.xml"}));
  // The second event keeps an entry with an empty list: its references are settled, but there is
  // nothing left to copy for it.
  EXPECT_TRUE(results->userObjectsByEvent.at("B/Second").empty());
  EXPECT_TRUE(p.present.contains("{bus}") && p.present.contains("{fx}"));
  EXPECT_TRUE(results->missingDescriptionsByEvent.empty());
  EXPECT_TRUE(results->leftBehind.empty());
}

TEST(UserObjectPasses, WhatCannotBeBroughtIsDescribedByRelationshipAndName) {
  Passes p;
  p.object("Group", "{old bus}", false, {}, "Old Ambience");
  p.object("ParameterPreset", "{unnamed}", false);
  p.donor_event("Wind", "{wind}", true);
  // The bus is listed twice and must be described once. The preset has no name and "{nowhere}" has
  // no file, so both are reduced to their relationship. The result comes back sorted.
  p.missing["Wind"] = {{"output", "{old bus}"},
                       {"parameter", "{unnamed}"},
                       {"effect", "{nowhere}"},
                       {"output", "{old bus}"}};

  auto results = p.run();
  ASSERT_TRUE(results.has_value()) << results.error();
  EXPECT_EQ(results->missingDescriptionsByEvent.at("Wind"),
            (std::vector<std::string>{"effect", "output \"Old Ambience\"", "parameter"}));
  EXPECT_TRUE(p.missing.contains("Wind"));
  EXPECT_FALSE(results->userObjectsByEvent.contains("Wind"));
  // A walk that fails must not leave ids in the present set, or a later event would count on an
  // object that nobody brings.
  EXPECT_FALSE(p.present.contains("{old bus}"));

  // Without an index (no donor baseline) the relationships alone describe the event.
  Passes q;
  // The bus is in the index here as well, but the index is not handed to the run, so its name
  // cannot appear. Two "output" references then collapse into one.
  q.object("Group", "{old bus}", false, {}, "Old Ambience");
  q.missing["Wind"] = {{"output", "{old bus}"}, {"output", "{x}"}, {"effect", "{y}"}};
  auto plain = q.run(false);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(plain->missingDescriptionsByEvent.at("Wind"),
            (std::vector<std::string>{"effect", "output"}));
  EXPECT_TRUE(plain->userObjectsByEvent.empty());
}

TEST(UserObjectPasses, AnAutomatorTheTargetStillHasCutsTheAutomationInstead) {
  Passes p;
  // The automator lives inside the preset file, second object.
  const auto preset = write_object(
      p.donor_dir.path(), "EffectPreset", "{shared}",
      "<objects><object class=\"EffectPreset\" id=\"{shared}\"><property name=\"name\"><value>"
      "Shared Compressor</value></property></object>"
      "<object class=\"Automator\" id=\"{auto}\"/></objects>");
  testing::set_mtime_ms(preset, kBase);
  // The file is indexed under the ids of both its objects, so "{auto}" leads to the preset that
  // holds it.
  add_user_object_file(
      p.index, **read_user_object_file(p.donor_dir.path(), "EffectPreset", preset, kBaseline));
  const auto unnamed = write_object(p.donor_dir.path(), "EffectPreset", "{plain}",
                                    "<objects><object class=\"EffectPreset\" id=\"{plain}\"/>"
                                    "<object class=\"Automator\" id=\"{auto2}\"/></objects>");
  add_user_object_file(
      p.index, **read_user_object_file(p.donor_dir.path(), "EffectPreset", unnamed, kBaseline));
  // The target has both preset files but neither automator id is present. This is the combination
  // that turns a missing automator into automation left out.
  p.target_file("Metadata/EffectPreset/{shared}.xml");
  p.target_file("Metadata/EffectPreset/{plain}.xml");
  p.donor_event("Engine Load", "{load}", true);
  p.donor_event("Other", "{other}", true);
  p.missing["Engine Load"] = {{"automator", "{auto}"}, {"automator", "{auto2}"}};
  // An automator nowhere to be found, and one whose file the target lacks: both stay missing.
  p.object("EffectPreset", "{gone preset}", true);
  // "{gone preset}" does have a donor file, even a changed one, but the target has no file at that
  // path, so the automation is not cut.
  p.missing["Other"] = {{"automator", "{nowhere}"}, {"automator", "{gone preset}"}};

  auto results = p.run();
  ASSERT_TRUE(results.has_value()) << results.error();
  // The set is in character order, and "2" sorts before "}", which puts "{auto2}" ahead of
  // "{auto}".
  EXPECT_EQ(results->leftOutAutomators, (std::set<std::string>{"{auto2}", "{auto}"}));
  // A named preset is given by its name and an unnamed one by its relative path. The entries are
  // sorted, not in the order of the references.
  EXPECT_EQ(results->automationLeftOutByEvent.at("Engine Load"),
            (std::vector<std::string>{"Metadata/EffectPreset/{plain}.xml", "Shared Compressor"}));
  // Every reference of "Engine Load" was an automator cut: nothing left to walk.
  EXPECT_FALSE(p.missing.contains("Engine Load"));
  EXPECT_FALSE(results->automationLeftOutByEvent.contains("Other"));
  EXPECT_EQ(results->missingDescriptionsByEvent.at("Other"), std::vector<std::string>{"automator"});
}

TEST(UserObjectPasses, CreatedEvents) {
  // One row per way a created event can end. An empty brought or missing list means that the
  // matching result must be empty as well, which the loop below checks.
  struct Case {
    const char* what;
    std::function<void(Passes&)> setup;
    std::vector<std::string> brought;  // files of the one created event, when collected
    std::vector<std::string> missing;  // its missing relationships, when not
    std::vector<LeftBehindItem> left_behind;
  };
  const Case cases[] = {
      {"only target objects: its own file",
       [](Passes& p) {
         // The only reference is to the master bus, which is already present, so the closure
         // consists of the event's own file.
         p.donor_event("Mods/Boom", "{boom}", true, {{"output", "{master}"}});
       },
       {"Metadata/Event/{boom}.xml"},
       {},
       {}},
      {"in a new user folder with a user bus",
       [](Passes& p) {
         p.object("EventFolder", "{mods}", true, {}, "Mods");
         p.object("Group", "{bus}", true, {{"output", "{master}"}});
         // The event's own file leads the expected list, followed by the bus and then the folder.
         p.donor_event("Mods/Boom", "{boom}", true, {{"folder", "{mods}"}, {"output", "{bus}"}});
       },
       {"Metadata/Event/{boom}.xml", "Metadata/Group/{bus}.xml", "Metadata/EventFolder/{mods}.xml"},
       {},
       {}},
      {"pointing at an unchanged bus the target dropped",
       [](Passes& p) {
         p.object("Group", "{old}", false);
         // One unmet reference is enough to keep the whole event back. Here there are two, an
         // unchanged bus and an id without a file, and both relationships are reported.
         p.donor_event("Mods/Boom", "{boom}", true, {{"output", "{old}"}, {"parameter", "{x}"}});
       },
       {},
       {"output", "parameter"},
       {}},
      {"a target event under another path (moved)",
       [](Passes& p) {
         p.donor_event("Mods/Boom", "{boom}", true);
         // The target holds the same id under another path and has the file, so the event is
         // reported as moved instead of being created a second time.
         p.target_event("Elsewhere/Boom", "{boom}");
       },
       {},
       {},
       {{"Event", "Mods/Boom", "Metadata/Event/{boom}.xml", LeftBehindReason::Moved, {}, false}}},
      {"an id present without the target's file: nothing at all",
       [](Passes& p) {
         p.donor_event("Mods/Boom", "{boom}", true);
         // Only the id is present. With no target file there is no moved event to report, and with
         // the id present there is nothing to bring.
         p.present.insert("{boom}");
       },
       {},
       {},
       {}},
  };
  for (const auto& c : cases) {
    Passes p;
    c.setup(p);
    p.created = {"Mods/Boom"};
    auto results = p.run();
    ASSERT_TRUE(results.has_value()) << c.what << ": " << results.error();
    EXPECT_EQ(results->leftBehind, c.left_behind) << c.what;
    if (!c.brought.empty()) {
      ASSERT_EQ(results->createdEventObjects.size(), 1u) << c.what;
      EXPECT_EQ(results->createdEventObjects[0].eventPath, "Mods/Boom");
      EXPECT_EQ(p.paths_of(results->createdEventObjects[0].positions), c.brought) << c.what;
      // The event's own id joins the present set, so later walks that refer to it need not bring
      // it again.
      EXPECT_TRUE(p.present.contains("{boom}")) << c.what;
    } else {
      EXPECT_TRUE(results->createdEventObjects.empty()) << c.what;
    }
    if (!c.missing.empty()) {
      EXPECT_EQ(results->createdEventsMissing,
                (std::vector<EventMissingNames>{{"Mods/Boom", c.missing}}))
          << c.what;
    } else {
      EXPECT_TRUE(results->createdEventsMissing.empty()) << c.what;
    }
  }
}

TEST(UserObjectPasses, ACreatedEventAnEarlierWalkBroughtIsNotRecordedAgain) {
  Passes p;
  // A transplanted event plays the created one: its walk brings it before the created events'
  // pass, which then finds the id present without a target file.
  p.donor_event("Mods/Boom", "{boom}", true);
  p.donor_event("Hub", "{hub}", true);
  // "Hub" reaches "{boom}" through its missing reference, and that walk adds the id to the present
  // set.
  p.missing["Hub"] = {{"event", "{boom}"}};
  p.created = {"Mods/Boom"};
  auto results = p.run();
  ASSERT_TRUE(results.has_value()) << results.error();
  // The file is credited to "Hub", the event whose walk brought it, and must appear in that one
  // place only.
  EXPECT_EQ(p.paths_of(results->userObjectsByEvent.at("Hub")),
            std::vector<std::string>{"Metadata/Event/{boom}.xml"});
  EXPECT_TRUE(results->createdEventObjects.empty());
  EXPECT_TRUE(results->createdEventsMissing.empty());
  EXPECT_TRUE(results->leftBehind.empty());
}

TEST(UserObjectPasses, DonorRouting) {
  // Here the bus comes from the output bus map and not from a missing reference. The question for
  // each row is whether the event keeps the donor's routing or falls back to the target's.
  struct Case {
    const char* what;
    std::function<void(Passes&)> setup;
    bool routed;
    std::vector<std::string> brought;
    std::vector<LeftBehindItem> left_behind;
  };
  const Case cases[] = {
      {"a changed bus the target lacks travels with the event",
       [](Passes& p) {
         p.object("Group", "{bus}", true, {{"output", "{master}"}});
       },
       true,
       {"Metadata/Group/{bus}.xml"},
       {}},
      {"an unchanged bus: the target's routing",
       [](Passes& p) { p.object("Group", "{bus}", false); },
       false,
       {},
       {}},
      {"a bus file the target has: the target's routing",
       [](Passes& p) {
         p.object("Group", "{bus}", true);
         // The bus id is not in the present set, so the file on the target's disk is what decides
         // this case.
         p.target_file("Metadata/Group/{bus}.xml");
       },
       false,
       {},
       {}},
      {"no donor file for the bus", [](Passes&) {}, false, {}, {}},
      {"a changed bus that cannot be brought whole keeps the target's routing",
       [](Passes& p) {
         // The changed bus needs "{old}", which is unchanged, and "{gone}", which has no file.
         // Nothing is brought in part: the bus stays behind and both relationships are named in
         // the entry.
         p.object("Group", "{bus}", true, {{"output", "{old}"}, {"vca", "{gone}"}});
         p.object("Group", "{old}", false);
       },
       false,
       {},
       {{"Event",
         "Wind",
         "Metadata/Event/{wind}.xml",
         LeftBehindReason::KeptRouting,
         {"output", "vca"},
         false}}},
  };
  for (const auto& c : cases) {
    Passes p;
    c.setup(p);
    p.donor_event("Wind", "{wind}", true);
    p.buses["Wind"] = "{bus}";
    auto results = p.run();
    ASSERT_TRUE(results.has_value()) << c.what << ": " << results.error();
    EXPECT_EQ(results->donorRoutingEvents,
              c.routed ? std::vector<std::string>{"Wind"} : std::vector<std::string>{})
        << c.what;
    // An event that brings nothing for its bus must have no entry at all, which is different from
    // an entry with an empty list.
    if (c.brought.empty()) {
      EXPECT_FALSE(results->userObjectsByEvent.contains("Wind")) << c.what;
    } else {
      EXPECT_EQ(p.paths_of(results->userObjectsByEvent.at("Wind")), c.brought) << c.what;
    }
    EXPECT_EQ(results->leftBehind, c.left_behind) << c.what;
  }
}

TEST(UserObjectPasses, RoutingIsLeftAloneForAnEventThatCannotBeMigratedAndAddsToAClosure) {
  Passes p;
  p.object("Group", "{bus}", true);
  p.object("VCA", "{vca}", true);
  p.donor_event("Stuck", "{stuck}", true);
  p.donor_event("Wind", "{wind}", true);
  // The unresolved parameter holds "Stuck" back, so its bus must not be walked. Otherwise "{bus}"
  // would be credited to "Stuck" and would be missing from the list of "Wind".
  p.missing["Stuck"] = {{"parameter", "{nowhere}"}};
  p.missing["Wind"] = {{"vca", "{vca}"}};
  p.buses["Stuck"] = "{bus}";
  p.buses["Wind"] = "{bus}";
  auto results = p.run();
  ASSERT_TRUE(results.has_value()) << results.error();
  EXPECT_EQ(results->donorRoutingEvents, std::vector<std::string>{"Wind"});
  // The VCA comes from the walk over missing references and the bus is added by the routing pass
  // afterwards, so the order of the two files shows the order of the passes.
  EXPECT_EQ(p.paths_of(results->userObjectsByEvent.at("Wind")),
            (std::vector<std::string>{"Metadata/VCA/{vca}.xml", "Metadata/Group/{bus}.xml"}));
  EXPECT_FALSE(results->userObjectsByEvent.contains("Stuck"));
  EXPECT_EQ(results->missingDescriptionsByEvent.at("Stuck"), std::vector<std::string>{"parameter"});
}

TEST(UserObjectPasses, AConflictingEventIdIsNeverBrought) {
  Passes p;
  // The user changed UI/Hover, but the game has that path under another id.
  p.donor_event("UI/Hover", "{old hover}", true);
  // Same path, different id. Bringing the donor's event would give the target two events at
  // "UI/Hover".
  p.target_event("UI/Hover", "{new hover}");
  p.donor_event("Menu", "{menu}", true);
  p.missing["Menu"] = {{"event", "{old hover}"}};
  auto results = p.run();
  ASSERT_TRUE(results.has_value()) << results.error();
  // The passes fill this set themselves from the two inventories. "{menu}" stays out because the
  // target has no event at that path.
  EXPECT_TRUE(p.index.conflictingEventIds.contains("{old hover}"));
  EXPECT_FALSE(p.index.conflictingEventIds.contains("{menu}"));
  // The reference is reported as missing although the donor file exists. Its name is empty, so the
  // relationship stands alone.
  EXPECT_EQ(results->missingDescriptionsByEvent.at("Menu"), std::vector<std::string>{"event"});
}

TEST(UserObjectPasses, ACancelOrAnUnreadableFileEndsThePasses) {
  {
    Passes p;
    p.missing["A"] = {{"output", "{x}"}};
    // The flag is set before the call, so the passes must notice it themselves and return the
    // error in place of partial results.
    p.cancel = true;
    auto results = p.run();
    ASSERT_FALSE(results.has_value());
    EXPECT_EQ(results.error(), "FMOD_CANCELLED");
  }
  Passes p;
  p.donor_event("Nested", "{nested}", true);
  p.donor_event("Wind", "{wind}", true);
  // The nested event is not in the index, so its file is first read during the walk, and that is
  // where the lock takes effect.
  p.missing["Wind"] = {{"event", "{nested}"}};
  const auto file = p.donor_dir / "Metadata/Event/{nested}.xml";
  const testing::UnreadableFile lock(file);
  if (!lock.locked()) GTEST_SKIP() << "this process reads files without read permission";
  auto results = p.run();
  // A file that cannot be read is not the same as a missing one: it ends the run and is not turned
  // into a description for "Wind".
  ASSERT_FALSE(results.has_value());
  EXPECT_EQ(results.error(), file.string() + ": Permission denied");
}

}  // namespace
}  // namespace tolvaric::fmod::user_object_passes_tests
