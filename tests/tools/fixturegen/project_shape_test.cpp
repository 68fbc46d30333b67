// The written folder has the shape FMOD Studio gives a project: one object per file named by its
// id where the engine relies on it, root folders in GUID-named files, the fixed top-level files,
// line shapes that real projects have, and references that all resolve.

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/test_support.h"
#include "fixturegen/project_writer.h"
#include "tools/fixturegen/fixture_reading.h"

namespace tolvaric::fixturegen {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::read_objects;

// A small project that uses every kind of object the builder offers.
ProjectDef small_project() {
  // The project name becomes the file name Small.fspro, which the fixed-files test reads back.
  ProjectBuilder b(11, "Small");
  const std::string bank = b.bank("Sfx");
  b.audio_table(bank, "Assets/VO");
  b.data_file("Assets/VO/line_01.wav", 100);
  const std::string bus = b.bus("Bus");
  b.return_bus("Reverb", bus);
  b.vca("VCA");
  b.snapshot("Duck", {bus});
  const std::string preset = b.effect_preset("Comp", true);
  const std::string parameter = b.parameter_preset("RPM");
  const std::string folder = b.folder_path("Weapons/Guns");
  const std::string a1 = b.audio_file("sfx/shot.wav", 500);
  const std::string a2 = b.audio_file("sfx/tail.wav", 700);
  // Child has to be built before Shot, because Shot's event_sound_ids needs the id returned here.
  const std::string child = b.event("Child", folder, {.audio_file_ids = {a2}});
  std::string automator;
  // The builder call returned the preset's id, not its automator's, so that id is read from the
  // def built so far. The loop keeps the last preset's value, and Comp is the one preset here.
  for (const auto& p : b.def().effect_presets)
    automator = p.automator_id;
  // The counts in EventContentMatchesTheDef follow from these fields: the two audio files share
  // one MultiSound and the empty one makes two, two programmer keys make two ProgrammerSounds, and
  // the child event, effect preset, automator and parameter preset make one object each. A change
  // to a field here needs a matching change there.
  b.event("Shot", folder,
          {.bank_ids = {bank},
           .audio_file_ids = {a1, a2},
           .programmer_keys = {"line_01", ""},
           .event_sound_ids = {child},
           .empty_multi_sounds = 1,
           .output_bus_id = bus,
           .effect_preset_ids = {preset},
           .automator_ids = {automator},
           .parameter_preset_ids = {parameter},
           .filler_effects = 3});
  b.cache_entry(a1 + ".pdc");
  // The duplicate case in RefusesPathsOutsideTheProjectAndDuplicates adds a second file under this
  // same path, so the two must stay in step.
  b.raw_file("Readme.md", "Actual Fmod Studio version - 2.02.22\n");
  return b.take();
}

// GoogleTest creates a new fixture object per test, so each test reads its own freshly written
// project.
class ProjectShape : public ::testing::Test {
 protected:
  void SetUp() override {
    auto written = write_project(small_project(), dir_.path() / "p");
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on root_
    // being set to a written project.
    ASSERT_TRUE(written) << written.error();
    root_ = dir_.path() / "p";
  }
  testing::TempDir dir_;
  fs::path root_;
};

TEST_F(ProjectShape, StemFoldersHoldOneObjectNamedByItsId) {
  // Event files start with their Event; AudioFile files hold their AudioFile alone;
  // EncodingSetting and Asset files hold the object their name gives.
  struct Rule {
    const char* folder;
    const char* first_class;  // nullptr: any class
    bool single;
  };
  for (const Rule& rule :
       {Rule{"Event", "Event", false}, Rule{"AudioFile", "AudioFile", true},
        Rule{"EncodingSetting", "EncodingSetting", true}, Rule{"Asset", nullptr, true}}) {
    // Counted so that a folder without files fails at the end instead of passing because the loop
    // had nothing to check.
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(root_ / "Metadata" / rule.folder)) {
      ++files;
      auto objects = read_objects(read_file(entry.path()));
      // Stops the test before front() is called on an empty list, which would be undefined
      // behaviour.
      ASSERT_FALSE(objects.empty()) << entry.path();
      EXPECT_EQ(entry.path().filename().string(), objects.front().id + ".xml");
      // A null class name must not reach the string comparison.
      if (rule.first_class) {
        EXPECT_EQ(objects.front().cls, rule.first_class) << entry.path();
      }
      if (rule.single) {
        EXPECT_EQ(objects.size(), 1u) << entry.path();
      }
      // Zero is right for folders that hold other classes. In the Event folder the first object is
      // already checked to be an Event, so at most one means exactly one there.
      std::size_t events = 0;
      for (const auto& o : objects)
        events += o.cls == "Event";
      EXPECT_LE(events, 1u);
    }
    EXPECT_GT(files, 0u) << rule.folder;
  }
}

TEST_F(ProjectShape, FixedFilesAndRootFoldersAreWhereFmodStudioPutsThem) {
  for (const char* name : {"Master.xml", "Mixer.xml", "Tags.xml", "Workspace.xml"}) {
    EXPECT_TRUE(fs::is_regular_file(root_ / "Metadata" / name)) << name;
  }
  EXPECT_EQ(read_file(root_ / "Small.fspro"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<objects serializationModel=\"Studio.02.02.00\" />\n");
  // Root folders live in GUID-named files of their kind's folder; the workspace names them.
  auto workspace = read_objects(read_file(root_ / "Metadata/Workspace.xml"));
  ASSERT_EQ(workspace.size(), 1u);
  struct Root {
    const char* relationship;
    const char* folder;
    const char* cls;
  };
  for (const Root& r :
       {Root{"masterEventFolder", "EventFolder", "MasterEventFolder"},
        Root{"masterBankFolder", "BankFolder", "MasterBankFolder"},
        Root{"masterAssetFolder", "Asset", "MasterAssetFolder"},
        Root{"masterEffectPresetFolder", "EffectPresetFolder", "MasterEffectPresetFolder"},
        Root{"masterParameterPresetFolder", "ParameterPresetFolder", "MasterParameterPresetFolder"},
        Root{"platforms", "Platform", "Platform"}}) {
    const auto& ids = workspace.front().relationships[r.relationship];
    // Anything but one id stops the test before front() is used to build the path. For
    // masterBankFolder, an id X leads to Metadata/BankFolder/X.xml.
    ASSERT_EQ(ids.size(), 1u) << r.relationship;
    fs::path file = root_ / "Metadata" / r.folder / (ids.front() + ".xml");
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    auto objects = read_objects(read_file(file));
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects.front().cls, r.cls);
  }
}

TEST_F(ProjectShape, EveryReferenceResolvesInsideTheProject) {
  auto defined = testing::defined_ids(root_);
  // The defined ids are gathered over the whole project first, so a reference may point into
  // another file. EXPECT carries on after a failure, so one run lists all dangling ids.
  for (const auto& id : testing::referenced_ids(root_)) {
    EXPECT_TRUE(defined.contains(id)) << "dangling reference " << id;
  }
}

TEST_F(ProjectShape, EventContentMatchesTheDef) {
  auto paths = testing::event_paths_on_disk(root_);
  std::set<std::string> values;
  for (const auto& [id, path] : paths)
    values.insert(path);
  // Each path is the folder chain given to folder_path() plus the event's name. Comparing sets
  // makes the order of the files irrelevant.
  EXPECT_EQ(values, (std::set<std::string>{"Weapons/Guns/Child", "Weapons/Guns/Shot"}));
  for (const auto& entry : fs::directory_iterator(root_ / "Metadata/Event")) {
    auto objects = read_objects(read_file(entry.path()));
    if (objects.front().properties["name"] != "Shot") continue;
    // A class that does not occur reads as 0 from this map, so a missing object shows up as a
    // wrong count.
    std::map<std::string, int> classes;
    std::vector<std::string> names, audio;
    for (auto& o : objects) {
      ++classes[o.cls];
      // Without the contains() check, a ProgrammerSound that has no name property would add a
      // blank entry. Shot has two of these sounds but gives one name.
      if (o.cls == "ProgrammerSound" && o.properties.contains("name")) {
        names.push_back(o.properties["name"]);
      }
      if (o.cls == "SingleSound") {
        for (auto& a : o.relationships["audioFile"])
          audio.push_back(a);
      }
    }
    EXPECT_EQ(classes["SingleSound"], 2);
    EXPECT_EQ(classes["MultiSound"], 2);  // the one holding both SingleSounds and an empty one
    EXPECT_EQ(classes["ProgrammerSound"], 2);
    EXPECT_EQ(classes["EventSound"], 1);
    EXPECT_EQ(classes["ProxyEffect"], 1);
    EXPECT_EQ(classes["AutomationTrack"], 1);
    EXPECT_EQ(classes["ParameterProxy"], 1);
    EXPECT_EQ(names, std::vector<std::string>{"line_01"});
    EXPECT_EQ(audio.size(), 2u);
    EXPECT_EQ(objects.front().relationships["banks"].size(), 1u);
  }
}

// Replaces ids, class names, property and relationship names and values by placeholders, so that
// two lines of the same form compare equal.
std::string line_shape(const std::string& line) {
  static const std::regex guid(R"(\{[0-9a-f-]{36}\})");
  static const std::regex attr(R"((class|name)="[^"]*")");
  static const std::regex value(R"(<value>.*</value>)");
  // Ids go first, then attributes, then values. A property line with name="volume" becomes
  // name="N", and <value>3</value> becomes <value>V</value>. Indentation and other element text
  // stay, so they count as part of the form.
  std::string s = std::regex_replace(line, guid, "{G}");
  s = std::regex_replace(s, attr, "$1=\"N\"");
  s = std::regex_replace(s, value, "<value>V</value>");
  return s;
}

std::set<std::string> shapes_under(const fs::path& root) {
  std::set<std::string> shapes;
  for (const auto& rel : testing::list_tree(root)) {
    if (!rel.ends_with(".xml") && !rel.ends_with(".fspro")) continue;
    std::string text = read_file(root / rel);
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      // A last line without a newline ends at the end of the text. For "a\nb" the second pass
      // takes "b" and sets start to 4, past the size of 3, which ends the loop; a final newline
      // adds no empty shape.
      if (end == std::string::npos) end = text.size();
      shapes.insert(line_shape(text.substr(start, end - start)));
      start = end + 1;
    }
  }
  return shapes;
}

TEST_F(ProjectShape, EveryLineHasAFormThatRealProjectsUse) {
  // This has to come before the loop, since directory_iterator throws when its folder does not
  // exist.
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  std::set<std::string> real;
  for (const auto& entry : fs::directory_iterator(testing::real_fixtures_root())) {
    auto s = shapes_under(entry.path());
    real.insert(s.begin(), s.end());
  }
  // The check runs one way: real projects may hold forms that the small project lacks.
  for (const auto& shape : shapes_under(root_)) {
    EXPECT_TRUE(real.contains(shape)) << "line form not seen in real projects: " << shape;
  }
}

TEST(WriteProject, RefusesAFolderThatHoldsFiles) {
  testing::TempDir dir;
  testing::write_file(dir / "p/keep.txt", "mine");
  auto written = write_project(small_project(), dir / "p");
  // The check must be fatal, because error() may be read only when the write failed.
  ASSERT_FALSE(written);
  EXPECT_NE(written.error().find("not empty"), std::string::npos);
  EXPECT_EQ(read_file(dir / "p/keep.txt"), "mine");
}

TEST(WriteProject, RefusesPathsOutsideTheProjectAndDuplicates) {
  struct Case {
    std::string path;
    const char* message;
  };
  for (const Case& c :
       {Case{"../outside.txt", "leaves"}, Case{"/abs.txt", "leaves"}, Case{"Readme.md", "share"}}) {
    // A new folder per case, so that nothing left by one case can cause the refusal in the next.
    testing::TempDir dir;
    ProjectDef def = small_project();
    // Pushed straight into the finished def, so it is write_project() that has to refuse the path.
    def.raw_files.push_back({c.path, "x"});
    auto written = write_project(def, dir / "p");
    ASSERT_FALSE(written) << c.path;
    EXPECT_NE(written.error().find(c.message), std::string::npos) << written.error();
    // This is where "../outside.txt" would land when resolved from the project folder p.
    EXPECT_FALSE(fs::exists(dir.path() / "outside.txt"));
  }
}

}  // namespace
}  // namespace tolvaric::fixturegen
