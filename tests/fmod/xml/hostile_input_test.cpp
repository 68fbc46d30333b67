// Metadata text shaped to hurt the readers and the transplant: ids far longer than any pattern
// may be, destinations that never close, and thousands of automation tracks. The results must be
// right (the sizes are modest; how the time grows is measured in bench/).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fmod/xml/event_transplant.h"
#include "fmod/xml/transplant_record.h"
#include "fmod/xml/xml_readers.h"

// A namespace of this file's own: the test sources of an area compile together in batches.
namespace tolvaric::fmod::hostile_input_tests {
namespace {

using Strings = std::vector<std::string>;

using Record = testing::TransplantRecord;

const Record RECORD{"{event}", "event:/e", "e", std::nullopt, {}};

struct Track {
  std::string id;
  std::string automator;
};

// An event file whose Event object lists the tracks and whose GroupTrack mentions each of them
// once more; the tracks follow as objects of their own.
std::string automation_file(const std::vector<Track>& tracks) {
  std::string text = "<objects>\n\t<object class=\"Event\" id=\"{event}\">\n";
  text += "\t\t<property name=\"name\">\n\t\t\t<value>e</value>\n\t\t</property>\n";
  if (!tracks.empty()) {
    text += "\t\t<relationship name=\"automationTracks\">\n";
    for (const Track& track : tracks)
      text += "\t\t\t<destination>" + track.id + "</destination>\n";
    text += "\t\t</relationship>\n";
  }
  text += "\t</object>\n\t<object class=\"GroupTrack\" id=\"{group}\">\n";
  text += "\t\t<relationship name=\"modules\">\n";
  for (const Track& track : tracks)
    text += "\t\t\t<destination>" + track.id + "</destination>\n";
  text += "\t\t\t<destination>{module}</destination>\n\t\t</relationship>\n\t</object>\n";
  for (const Track& track : tracks) {
    text += "\t<object class=\"AutomationTrack\" id=\"" + track.id + "\">\n";
    text += "\t\t<relationship name=\"automator\">\n\t\t\t<destination>" + track.automator +
            "</destination>\n\t\t</relationship>\n\t</object>\n";
  }
  return text + "</objects>\n";
}

std::vector<Track> kept_tracks(const std::vector<Track>& tracks) {
  std::vector<Track> kept;
  for (const Track& track : tracks) {
    if (track.automator != "{cut}") kept.push_back(track);
  }
  return kept;
}

TEST(HostileInput, AutomationTrackIdsAreSearchedLiterally) {
  // Ids a pattern built from them would choke on: far too long for a pattern, or full of
  // pattern syntax that must match only itself.
  const std::string huge(700'000, 'x');
  const struct {
    const char* label;
    std::vector<Track> tracks;
  } cases[] = {
      {"an id of 700,000 characters", {{"{" + huge + "}", "{cut}"}, {"{keep}", "{other}"}}},
      {"pattern syntax in ids",
       {{"{a.*}", "{cut}"}, {"{aXY}", "{other}"}, {"(((", "{cut}"}, {"{b}\\1$", "{other}"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const TransplantOptions options{{"{cut}"}, {}};
    EXPECT_EQ(transplant_event_xml(automation_file(c.tracks), "", RECORD, options),
              automation_file(kept_tracks(c.tracks)));
  }
}

TEST(HostileInput, ManyTracksAreCutInOnePass) {
  // Every third of 6,000 tracks is left out: each goes with both of its mentions.
  std::vector<Track> tracks;
  for (int i = 0; i < 6000; ++i) {
    tracks.push_back({"{track-" + std::to_string(i) + "}", i % 3 == 0 ? "{cut}" : "{keep}"});
  }
  const TransplantOptions options{{"{cut}"}, {}};
  EXPECT_EQ(transplant_event_xml(automation_file(tracks), "", RECORD, options),
            automation_file(kept_tracks(tracks)));
  // When every track goes, the emptied "automationTracks" relationship goes with them.
  for (Track& track : tracks)
    track.automator = "{cut}";
  EXPECT_EQ(transplant_event_xml(automation_file(tracks), "", RECORD, options),
            automation_file({}));
}

TEST(HostileInput, MentionsKeepTheirNeighbours) {
  // Only "<destination>", a cut id and "</destination>" go, with the blanks before them and one
  // line break after; a longer id that starts with a cut one stays.
  const std::string text =
      "<objects>\n"
      "\t<object class=\"AutomationTrack\" id=\"{t}\">\n"
      "\t\t<relationship name=\"automator\">\n"
      "\t\t\t<destination>{cut}</destination>\n"
      "\t\t</relationship>\n"
      "\t</object>\n"
      "\t<object class=\"GroupTrack\" id=\"{g}\">\n"
      "\t\t<relationship name=\"modules\">\r\n"
      "\t\t\t<destination>{t}</destination>\r\n"
      "\t\t\t<destination>{t}x</destination>\r\n"
      "x <destination>{t}</destination><destination>{t}</destination>y\n"
      "\t\t</relationship>\n"
      "\t</object>\n"
      "</objects>\n";
  const TransplantOptions options{{"{cut}"}, {}};
  EXPECT_EQ(transplant_event_xml(text, "", RECORD, options),
            "<objects>\n"
            "\t<object class=\"GroupTrack\" id=\"{g}\">\n"
            "\t\t<relationship name=\"modules\">\r\n"
            "\t\t\t<destination>{t}x</destination>\r\n"
            "xy\n"
            "\t\t</relationship>\n"
            "\t</object>\n"
            "</objects>\n");
}

TEST(HostileInput, DestinationsThatNeverClose) {
  const int n = 40'000;
  struct Case {
    const char* label;
    std::string content;
    Strings expected;
  };
  std::vector<Case> cases;
  {
    // Lines that never close, then one destination that does: only that one is seen.
    std::string content = "<relationship name=\"r\">\n";
    for (int i = 0; i < n; ++i)
      content += "\t<destination>{open-" + std::to_string(i) + "}\n";
    content += "\t<destination>{last}</destination>\n</relationship>";
    cases.push_back({"open lines before one closed", std::move(content), {"{last}"}});
  }
  {
    // Many closed destinations on one line, no line feed anywhere.
    std::string content = "<relationship name=\"r\">";
    Strings expected;
    for (int i = 0; i < n; ++i) {
      const std::string id = "{d-" + std::to_string(i) + "}";
      content += "<destination>" + id + "</destination>";
      expected.push_back(id);
    }
    content += "</relationship>";
    cases.push_back({"one long line", std::move(content), expected});
  }
  {
    // Open lines and no closing tag at all.
    std::string content = "<relationship name=\"r\">\n";
    for (int i = 0; i < n; ++i)
      content += "<destination>{x}\n";
    content += "</relationship>";
    cases.push_back({"nothing closes", std::move(content), {}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(relationship_destinations(c.content, "r"), c.expected);
  }
}

}  // namespace
}  // namespace tolvaric::fmod::hostile_input_tests
