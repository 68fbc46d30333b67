// The user-object pass on small donor/target pairs: when the user's version of a file may stand
// in for the new one, how the pass reads an object file's id and name, what it records for each
// changed file, and how it fails.

#include "fmod/plan/user_object_pass.h"

#include "common/test_support.h"
#include "fixturegen/xml_writer.h"
#include "fmod/plan/donor_object_scan.h"
#include "plan_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;
using Refs = std::vector<std::pair<std::string, std::string>>;

// A metadata file of objects, each with an optional name and its relationships.
struct Obj {
  std::string cls;
  std::string id;
  // Empty means the object gets no name property at all, not an empty one.
  std::string name;
  Refs refs;
};

// Renders the objects in the order given. Ids and destinations are not checked against each other,
// so a test can write a reference that leads nowhere.
std::string objects_xml(const std::vector<Obj>& objects) {
  std::vector<fixturegen::XmlObject> rendered;
  for (const Obj& o : objects) {
    fixturegen::XmlObject object{o.cls, o.id};
    if (!o.name.empty()) object.prop("name", o.name);
    for (const auto& [relationship, destination] : o.refs)
      object.rel(relationship, destination);
    rendered.push_back(std::move(object));
  }
  return fixturegen::render_objects(rendered, "Studio.02.02.00");
}

TEST(UserObjectPass, WhenTheUsersVersionMayReplaceTheNewOne) {
  const std::string bus = objects_xml({{"MixerGroup", "{bus}", "Bus", {{"output", "{master}"}}},
                                       {"MixerBusFader", "{fader}", "", {}}});
  // Holds a subset of the objects in `bus`, so `bus` as the old text covers it.
  const std::string bus_fader_only = objects_xml({{"MixerBusFader", "{fader}", "", {}}});
  const std::string bus_new_effect =
      objects_xml({{"MixerGroup", "{bus}", "Bus", {}}, {"CompressorEffect", "{new fx}", "", {}}});
  const std::string no_objects = "<?xml version=\"1.0\"?>\n<objects />\n";
  const std::string routed_to_dropped =
      objects_xml({{"MixerGroup", "{bus}", "Bus", {{"output", "{dropped}"}}}});
  // The only reference, to `{chain}`, is met by an object of the same file, which is why this text
  // passes even with no known ids.
  const std::string self_contained =
      objects_xml({{"MixerGroup", "{bus}", "Bus", {{"effectChain", "{chain}"}}},
                   {"MixerBusEffectChain", "{chain}", "", {}}});
  // `{fader}` is deliberately absent: the first case still passes, so an object of the old file
  // need not be known, only what it refers to outside itself.
  const ObjectIdSet known = {"{master}", "{bus}"};
  const ObjectIdSet none;
  struct Case {
    const char* name;
    std::string kind;
    // The old text is the user's version and the new text is the one it would replace. Swapping
    // them changes the answer: the new file may have fewer objects than the old, but none the old
    // lacks.
    const std::string* old_text;
    const std::string* new_text;
    const ObjectIdSet* known;
    bool replaceable;
  };
  // The cases from "snapshots" down share the same texts and known ids, which pass for "VCA"
  // above, so the kind alone decides their result.
  const Case cases[] = {
      {"covers every new object, refers to known ids", "Group", &bus, &bus_fader_only, &known,
       true},
      {"same objects", "VCA", &bus, &bus, &known, true},
      {"the new file has an object the old lacks", "Group", &bus, &bus_new_effect, &known, false},
      {"a new file without objects", "Return", &bus, &no_objects, &known, true},
      {"an old file without objects against objects", "Group", &no_objects, &bus, &known, false},
      {"the output leads to an id nobody has", "Group", &routed_to_dropped, &bus, &known, false},
      {"references and no known id at all", "Group", &bus, &bus, &none, false},
      {"no outside reference, nothing known", "EffectPreset", &self_contained, &self_contained,
       &none, true},
      {"snapshots may be replaced", "Snapshot", &bus, &bus, &known, true},
      {"encoding settings may be replaced", "EncodingSetting", &bus, &bus, &known, true},
      {"banks never", "Bank", &bus, &bus, &known, false},
      {"folders never", "EventFolder", &bus, &bus, &known, false},
      {"top-level files never", "Mixer.xml", &bus, &bus, &known, false},
      {"kinds are exact", "group", &bus, &bus, &known, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(can_replace_object_file(c.kind, *c.old_text, *c.new_text, *c.known), c.replaceable)
        << c.name;
  }
}

TEST(UserObjectPass, IdFromTheFileName) {
  // Only a lower-case `.xml` ending is cut, and only the last path component counts: `{a}.XML`
  // stays whole, while `.xml` alone leaves an empty id.
  const std::pair<const char*, const char*> cases[] = {
      {"Metadata/Group/{a}.xml", "{a}"},     {"Metadata/Mixer.xml", "Mixer"},
      {"Metadata/Group/{a}.XML", "{a}.XML"}, {"Metadata/Group/.xml", ""},
      {"Metadata/Group/{a}", "{a}"},         {"{a}.xml", "{a}"},
  };
  for (const auto& [path, id] : cases)
    EXPECT_EQ(object_id_from_relative_path(path), id) << path;
}

// A donor and a target with a date baseline at 1000 ms: files written by the test are the user's;
// files dated at the baseline are the base version's.
struct PassPair {
  // Must stay the first member: `donor` and `target` are initialised from it, and members are
  // initialised in declaration order.
  testing::TempDir dir;
  fs::path donor = dir / "donor";
  fs::path target = dir / "target";
  // Ids the new project is taken to have. `run` hands this set to the pass, which adds the ids it
  // brings, so tests can read it afterwards.
  ObjectIdSet known = {"{master}"};
  std::vector<ChangedObject> changed;
  NormalizedEventSelection selection;
  CancelFlag cancel{false};

  PassPair() {
    fs::create_directories(donor / "Metadata");
    fs::create_directories(target / "Metadata");
  }
  // A changed donor file, listed as the analysis lists it.
  void user_file(const std::string& kind, const std::string& id, const std::string& text) {
    // The file name is the id given here, which need not be the id of an object inside the text.
    const std::string relative = "Metadata/" + kind + "/" + id + ".xml";
    testing::write_file(donor / relative, text);
    changed.push_back({relative, kind});
  }
  // Not added to `changed`, so the pass meets such a file only through the scanned index, as
  // something another object refers to.
  void base_file(const std::string& kind, const std::string& id, const std::string& text) {
    const std::string relative = "Metadata/" + kind + "/" + id + ".xml";
    testing::write_file(donor / relative, text);
    // Has to follow the write, which would otherwise leave the current time on the file.
    testing::set_mtime_ms(donor / relative, 1000);
  }
  // Takes the whole relative path, unlike the two donor helpers, and leaves `known` alone.
  void target_file(const std::string& relative, const std::string& text) {
    testing::write_file(target / relative, text);
  }
  // Call it after all files are in place, since the donor is scanned here. A scan error is
  // returned as it is, so a failing test sees either step's error the same way.
  std::expected<UserObjectPlan, std::string> run() {
    // Makes the order in which a test adds files irrelevant; results follow path order, as in
    // Group, Return, Snapshot, VCA.
    std::sort(changed.begin(), changed.end(),
              [](const auto& a, const auto& b) { return a.relativePath < b.relativePath; });
    auto index = scan_donor_user_objects(donor, DateBaseline{1000.0, 1.0, 500, 0.0}, cancel);
    if (!index) return std::unexpected(index.error());
    // Kept in the fixture because the plan's `kept` holds positions in this index, not paths.
    index_ = std::move(*index);
    return plan_user_objects(changed, donor, target, index_, known, selection, cancel);
  }
  // Valid only after a successful `run`, and only for the plan that run returned.
  std::vector<std::string> kept_paths(const UserObjectPlan& plan) const {
    std::vector<std::string> paths;
    for (std::size_t position : plan.kept)
      paths.push_back(index_.files[position].relativePath);
    return paths;
  }
  UserObjectIndex index_;
};

TEST(UserObjectPass, ClosuresGrowTheKnownIdsForLaterFiles) {
  PassPair p;
  // "A" sends into the user's "B"; B's own item, later in the list, is then already known.
  p.user_file("Group", "{a}", objects_xml({{"MixerGroup", "{a}", "A", {{"output", "{b}"}}}}));
  p.user_file("Group", "{b}", objects_xml({{"MixerGroup", "{b}", "B", {{"output", "{master}"}}}}));
  // Stored under another file name in the new project: its id is there already.
  p.user_file("VCA", "{renamed file}", objects_xml({{"VCA", "{vca}", "Volume", {}}}));
  // The object inside is `{vca}`, which is not known. The file is still passed over, so the id
  // looked up is the one from the file name.
  p.known.insert("{renamed file}");
  auto plan = p.run();
  ASSERT_TRUE(plan.has_value()) << plan.error();
  // Handling `{a}` brings `{b}` along and makes both known, so `{b}`'s own turn adds nothing and
  // it is listed once.
  EXPECT_EQ(p.kept_paths(*plan),
            (std::vector<std::string>{"Metadata/Group/{a}.xml", "Metadata/Group/{b}.xml"}));
  EXPECT_TRUE(plan->leftBehind.empty());
  EXPECT_TRUE(p.known.contains("{a}") && p.known.contains("{b}"));
}

TEST(UserObjectPass, WhatEachChangedFileBecomes) {
  PassPair p;
  const std::string group = objects_xml({{"MixerGroup", "{same}", "Same", {}}});
  p.user_file("Group", "{same}", group);
  // Same text on both sides: the file is neither kept nor reported.
  p.target_file("Metadata/Group/{same}.xml", group);
  // Unchanged base bus the new project dropped: a user bus that sends into it cannot come.
  p.base_file("Group", "{old}", objects_xml({{"MixerGroup", "{old}", "Old", {}}}));
  p.user_file("Group", "{send}",
              objects_xml({{"MixerGroup", "{send}", "Send", {{"output", "{old}"}}}}));
  p.user_file("Snapshot", "{duck}", objects_xml({{"Snapshot", "{duck}", "Duck", {}}}));
  p.user_file("VCA", "{vca}", objects_xml({{"VCA", "{vca}", "", {{"output", "{master}"}}}}));
  // The user's version has no name, so the report's name is empty rather than "Theirs". Both files
  // hold just `{vca}` and `{master}` is known, hence the item is marked replaceable.
  p.target_file("Metadata/VCA/{vca}.xml", objects_xml({{"VCA", "{vca}", "Theirs", {}}}));
  // A folder of the target with the file's name does not count as the file, and the closure
  // never writes over it: the start object's own kind is what is missing.
  p.user_file("Return", "{ret}", objects_xml({{"MixerReturn", "{ret}", "Ret", {}}}));
  fs::create_directories(p.target / "Metadata/Return/{ret}.xml");
  auto plan = p.run();
  ASSERT_TRUE(plan.has_value()) << plan.error();
  // Rows are in path order. The fifth value names what was missing: the relationship for `{send}`,
  // the object's kind for `{ret}`.
  EXPECT_EQ(plan->leftBehind,
            (std::vector<LeftBehindItem>{
                {"Group",
                 "Send",
                 "Metadata/Group/{send}.xml",
                 LeftBehindReason::NeedsMissing,
                 {"output"},
                 false},
                {"Return",
                 "Ret",
                 "Metadata/Return/{ret}.xml",
                 LeftBehindReason::NeedsMissing,
                 {"Return"},
                 false},
                {"Snapshot",
                 "Duck",
                 "Metadata/Snapshot/{duck}.xml",
                 LeftBehindReason::NotWritten,
                 {},
                 false},
                {"VCA", "", "Metadata/VCA/{vca}.xml", LeftBehindReason::KeptNew, {}, true},
            }));
  EXPECT_TRUE(plan->kept.empty());
  // An object that cannot come must not count as known, or later files could refer to something
  // the new project will not have.
  EXPECT_FALSE(p.known.contains("{send}"));
  // Being replaceable is not enough: the default selection asks for no replacement, so `{vca}` is
  // only reported.
  EXPECT_TRUE(plan->replacePaths.empty());
}

TEST(UserObjectPass, FailuresEndThePass) {
  struct Case {
    const char* name;
    std::function<void(PassPair&)> setup;
    // Compared as a prefix, so a case can leave out whatever text follows the path.
    std::string error;
  };
  const Case cases[] = {
      {"cancelled",
       [](PassPair& p) {
         p.user_file("Group", "{a}", objects_xml({{"MixerGroup", "{a}", "A", {}}}));
         p.cancel = true;
       },
       "FMOD_CANCELLED"},
      {"the user's file is a folder now",
       [](PassPair& p) {
         // Listed by hand because `user_file` would write a regular file at this path.
         p.changed.push_back({"Metadata/Group/{gone}.xml", "Group"});
         fs::create_directories(p.donor / "Metadata/Group/{gone}.xml");
       },
       "Metadata/Group/{gone}.xml: "},
      {"the user's file links out of the project",
       [](PassPair& p) {
         // A well-formed object file beside the donor folder, so its location is the only thing
         // wrong with it.
         testing::write_file(p.dir / "outside.xml", objects_xml({{"VCA", "{x}", "X", {}}}));
         fs::create_directories(p.donor / "Metadata/VCA");
         fs::create_symlink(p.dir / "outside.xml", p.donor / "Metadata/VCA/{x}.xml");
         p.changed.push_back({"Metadata/VCA/{x}.xml", "VCA"});
       },
       "Caminho fora do projeto bloqueado: Metadata/VCA/{x}.xml"},
      {"the new project's file links out of it",
       [](PassPair& p) {
         p.user_file("VCA", "{y}", objects_xml({{"VCA", "{y}", "Y", {}}}));
         // Not an object file, yet the expected error is about the path rather than the content.
         testing::write_file(p.dir / "theirs.xml", "secret");
         fs::create_directories(p.target / "Metadata/VCA");
         fs::create_symlink(p.dir / "theirs.xml", p.target / "Metadata/VCA/{y}.xml");
       },
       "Caminho fora do projeto bloqueado: Metadata/VCA/{y}.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh pair for each case keeps files and the cancel flag from reaching the next one.
    PassPair p;
    c.setup(p);
    auto plan = p.run();
    // Stops the whole test, not just this case, because reading `error()` from a result that holds
    // a plan is undefined.
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(plan.error().substr(0, c.error.size()), c.error);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
