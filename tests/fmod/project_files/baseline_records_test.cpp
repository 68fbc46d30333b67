/*
 * Checks the window that decides whether a time lies outside a baseline, and the JSON written for
 * baselines and user changes. The window test runs a table of times on and just past both edges.
 * The JSON tests compare whole strings, so key names, order and number format are fixed here.
 */
#include "fmod/project_files/baseline_records.h"

#include <gtest/gtest.h>

#include "support/json.h"

namespace tolvaric::fmod {
namespace {

TEST(ChangeWindow, EdgesAreInsideAndJustBeyondIsOutside) {
  const DateBaseline point{.timeMs = 1'700'000'000'000.0, .share = 0.9, .sampleSize = 600};
  // The window runs from timeMs - 2000 to timeMs + spanMs + 2000, both ends included. Here the
  // upper edge is t + 60000 + 2000 = t + 62000, while the lower edge stays at t - 2000.
  const DateBaseline span{
      .timeMs = 1'700'000'000'000.0, .share = 0.7, .sampleSize = 600, .spanMs = 60'000.0};
  struct Case {
    const char* what;
    // A reference, so point and span must outlive the table.
    const DateBaseline& baseline;
    double time;
    bool outside;
  };
  const double t = point.timeMs;
  const Case cases[] = {
      {"the moment itself", point, t, false},
      {"lower edge", point, t - 2000.0, false},
      {"upper edge", point, t + 2000.0, false},
      {"half a ms below", point, t - 2000.5, true},
      {"half a ms above", point, t + 2000.5, true},
      {"a day later", point, t + 86'400'000.0, true},
      {"time 0 (unknown)", point, 0.0, true},
      {"inside a span", span, t + 30'000.0, false},
      {"upper edge of a span", span, t + 62'000.0, false},
      {"1 ms past a span", span, t + 62'001.0, true},
      {"lower edge of a span", span, t - 2000.0, false},
      {"1 ms before a span", span, t - 2001.0, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_outside_change_window(c.time, c.baseline), c.outside) << c.what;
  }
}

TEST(BaselineJson, SpanIsWrittenOnlyWhenNotZero) {
  DateBaseline baseline{.timeMs = 1500.5, .share = 0.75, .sampleSize = 500, .spanMs = 0.0};
  EXPECT_EQ(to_compact_json(Json(baseline)), R"({"timeMs":1500.5,"share":0.75,"sampleSize":500})");
  baseline.spanMs = 1.0;
  EXPECT_EQ(to_compact_json(Json(baseline)),
            R"({"timeMs":1500.5,"share":0.75,"sampleSize":500,"spanMs":1.0})");
}

TEST(UserChangesJson, EmptyRecordWritesAllSixKeys) {
  // Empty lists are written as [] and the empty map as {}, not as null or left out.
  EXPECT_EQ(
      to_compact_json(Json(UserChanges{})),
      R"({"audioFiles":[],"events":0,"otherMetadata":{},"objects":[],"tableFiles":[],"assetDatesKnown":false})");
}

TEST(UserChangesJson, EntriesKeepTheirFieldAndInsertionOrder) {
  UserChanges changes;
  // The path holds a single backslash, which JSON escapes as two.
  changes.audioFiles.push_back({.id = "{a}", .assetPath = "sfx\\a.wav", .assetExists = true});
  changes.events = 3;
  // Snapshot goes in before Bus, so a map that sorts its keys would fail.
  changes.otherMetadata["Snapshot"] = 2;
  changes.otherMetadata["Bus"] = 1;
  changes.otherMetadata["Snapshot"] = 4;  // replacing keeps the first place
  changes.objects.push_back({.relativePath = "Metadata/Workspace.xml", .folder = "Workspace.xml"});
  changes.tableFiles.push_back(
      {.key = "k", .file = "f.wav", .sourceDirectory = "Assets/VO", .bank = "VO", .bankId = "{b}"});
  changes.assetDatesKnown = true;
  EXPECT_EQ(to_compact_json(Json(changes)),
            R"({"audioFiles":[{"id":"{a}","assetPath":"sfx\\a.wav","assetExists":true}],)"
            R"("events":3,"otherMetadata":{"Snapshot":4,"Bus":1},)"
            R"("objects":[{"relativePath":"Metadata/Workspace.xml","folder":"Workspace.xml"}],)"
            R"("tableFiles":[{"key":"k","file":"f.wav","sourceDirectory":"Assets/VO",)"
            R"("bank":"VO","bankId":"{b}"}],"assetDatesKnown":true})");
}

}  // namespace
}  // namespace tolvaric::fmod
