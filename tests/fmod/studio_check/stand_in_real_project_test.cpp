// The stand-in FMOD Studio tool's simulated scripting interface, read against a project that FMOD
// Studio itself saved: every event's timeline, tracks, modules and single sounds must be what the
// metadata XML says, independently worked out here.

#include <re2/re2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "fmod/studio_check/check_project.h"

namespace tolvaric::fmod {
namespace {

namespace fs = std::filesystem;

struct XmlObject {
  std::string cls;
  std::map<std::string, std::vector<std::string>> relationships;
  std::map<std::string, std::string> properties;
};

std::string decode_entities(std::string text) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + 1)) {
      text.replace(pos, std::string_view(from).size(), to);
    }
  }
  return text;
}

std::map<std::string, XmlObject> read_objects(const fs::path& metadata) {
  static const RE2 object_re(R"re(<object class="([^"]*)" id="([^"]*)"\s*(/?)>)re");
  static const RE2 relationship_re(R"re((?s)<relationship name="([^"]*)">(.*?)</relationship>)re");
  static const RE2 destination_re(R"re(<destination>([^<]*)</destination>)re");
  static const RE2 property_re(R"re((?s)<property name="([^"]*)">\s*<value>(.*?)</value>)re");
  std::map<std::string, XmlObject> objects;
  for (const auto& entry : fs::recursive_directory_iterator(metadata)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".xml") continue;
    std::string text = tolvaric::testing::read_file(entry.path());
    re2::StringPiece input(text);
    std::string cls, id, self_closing;
    while (RE2::FindAndConsume(&input, object_re, &cls, &id, &self_closing)) {
      XmlObject object{cls, {}, {}};
      if (self_closing.empty()) {
        std::size_t end = std::string_view(input.data(), input.size()).find("</object>");
        re2::StringPiece body(input.data(), end);
        input.remove_prefix(end);
        re2::StringPiece relationships = body;
        std::string name, inner;
        while (RE2::FindAndConsume(&relationships, relationship_re, &name, &inner)) {
          re2::StringPiece destinations(inner);
          std::string destination;
          auto& ids = object.relationships[name];
          while (RE2::FindAndConsume(&destinations, destination_re, &destination)) {
            ids.push_back(destination);
          }
        }
        re2::StringPiece properties = body;
        std::string value;
        while (RE2::FindAndConsume(&properties, property_re, &name, &value)) {
          object.properties[name] = decode_entities(value);
        }
      }
      objects[id] = std::move(object);
    }
  }
  return objects;
}

// The same walk as the dump script below: modules of the timeline, the master track and each
// group track, multi sounds' children depth first, each module once.
std::string expected_event_text(const std::map<std::string, XmlObject>& objects,
                                const std::string& event_id) {
  const XmlObject& event = objects.at(event_id);
  std::string text = "E " + event_id + "\n";
  std::set<std::string> seen;
  std::string walk;
  auto related = [&](const XmlObject& object, const std::string& name) {
    auto it = object.relationships.find(name);
    std::vector<std::string> ids;
    if (it == object.relationships.end()) return ids;
    for (const std::string& id : it->second) {
      if (objects.count(id)) ids.push_back(id);
    }
    return ids;
  };
  std::function<void(const std::vector<std::string>&)> add =
      [&](const std::vector<std::string>& ids) {
        for (const std::string& id : ids) {
          if (!seen.insert(id).second) continue;
          const XmlObject& module = objects.at(id);
          if (module.cls == "MultiSound") {
            std::vector<std::string> children = related(module, "sounds");
            walk += "U " + id;
            for (const std::string& child : children)
              walk += " " + child;
            walk += "\n";
            add(children);
          } else if (module.cls == "SingleSound") {
            std::vector<std::string> audio = related(module, "audioFile");
            walk += "S " + id + " " +
                    (audio.empty() ? std::string("-")
                                   : objects.at(audio[0]).properties.at("assetPath")) +
                    "\n";
          }
        }
      };
  auto line = [&](const char* tag, const std::vector<std::string>& ids) {
    text += tag;
    for (const std::string& id : ids)
      text += " " + id;
    text += "\n";
  };
  for (const char* single : {"timeline", "masterTrack"}) {
    std::vector<std::string> holder = related(event, single);
    std::vector<std::string> modules =
        holder.empty() ? std::vector<std::string>{} : related(objects.at(holder[0]), "modules");
    line(single[0] == 't' ? "T" : "M", modules);
    add(modules);
  }
  for (const std::string& track : related(event, "groupTracks")) {
    std::vector<std::string> modules = related(objects.at(track), "modules");
    line("G", modules);
    add(modules);
  }
  return text + walk;
}

constexpr const char* DUMP_SCRIPT = R"js(
var events = studio.project.model.Event.findInstances();
function ids(list) {
  var out = "";
  for (var i = 0; i < list.length; i++) out += " " + list[i].id;
  return out;
}
for (var e = 0; e < events.length; e++) {
  var event = events[e];
  var text = "E " + event.id + "\n";
  var walk = "";
  var seen = {};
  var add = function (modules) {
    for (var i = 0; i < modules.length; i++) {
      var m = modules[i];
      if (seen[m.id]) continue;
      seen[m.id] = true;
      if (m.isOfType("MultiSound")) {
        walk += "U " + m.id + ids(m.sounds) + "\n";
        add(m.sounds);
      } else if (m.isOfType("SingleSound")) {
        walk += "S " + m.id + " " + (m.audioFile === null ? "-" : m.audioFile.assetPath) + "\n";
      }
    }
  };
  var timeline = event.timeline ? event.timeline.modules : [];
  text += "T" + ids(timeline) + "\n";
  add(timeline);
  var master = event.masterTrack ? event.masterTrack.modules : [];
  text += "M" + ids(master) + "\n";
  add(master);
  for (var t = 0; t < event.groupTracks.length; t++) {
    text += "G" + ids(event.groupTracks[t].modules) + "\n";
    add(event.groupTracks[t].modules);
  }
  console.log(text + walk + "END");
}
)js";

TEST(StandInRealProject, EveryEventsModulesAndSingleSoundsComeFromTheXml) {
  TOLVARIC_REQUIRE_REAL_FIXTURES();
  fs::path project = tolvaric::testing::real_fixtures_root() / "subnautica-mod-2023";
  fs::path project_file = project / "SCHIZO.fspro";
  ASSERT_TRUE(fs::exists(project_file));

  tolvaric::testing::TempDir dir;
  fs::path script = dir / "dump.js";
  tolvaric::testing::write_file(script, DUMP_SCRIPT);
  std::string command = "'" + tolvaric::testing::studio_stand_in_tool().string() + "' -script '" +
                        script.string() + "' '" + project_file.string() + "' 2>/dev/null";
  ASSERT_EQ(command.find('\'', 1), command.find("' -script"));
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  ASSERT_EQ(::pclose(pipe), 0) << output;

  std::map<std::string, std::string> actual;
  for (std::size_t start = 0; start < output.size();) {
    std::size_t end = output.find("END\n", start);
    ASSERT_NE(end, std::string::npos);
    std::string block = output.substr(start, end - start);
    actual[block.substr(2, block.find('\n') - 2)] = block;
    start = end + 4;
  }

  std::map<std::string, XmlObject> objects = read_objects(project / "Metadata");
  std::map<std::string, std::string> expected;
  std::size_t singles = 0;
  for (const auto& [id, object] : objects) {
    if (object.cls != "Event") continue;
    expected[id] = expected_event_text(objects, id);
    for (std::size_t pos = expected[id].find("\nS "); pos != std::string::npos;
         pos = expected[id].find("\nS ", pos + 1)) {
      ++singles;
    }
  }
  EXPECT_EQ(expected.size(), 43u);
  // Most events play something: the comparison covers real sounds, not empty events.
  EXPECT_GT(singles, 300u);
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace tolvaric::fmod
