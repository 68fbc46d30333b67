/*
 * Pins how a scope text becomes plan flags and how two project inventories are narrowed to lists
 * of event paths. A selection is normalized first, its banks are then resolved to events of the
 * target, and both results feed the candidate list; created events come from the donor under the
 * same normalized selection. The remaining tests fill small inventories of their own to check
 * transplant events, programmer keys and the choice of an AudioTable.
 */
#include "fmod/plan/candidate_events.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {

using Texts = std::vector<std::string>;

EventRecord record(std::string path, Texts banks = {}, Texts bank_names = {},
                   Texts programmer_names = {}) {
  EventRecord event;
  event.path = std::move(path);
  event.banks = std::move(banks);
  event.bankNames = std::move(bank_names);
  event.programmerNames = std::move(programmer_names);
  return event;
}

// Empty lists leave their optional unset, so a case cannot express "present but empty". A list of
// blanks such as {"", " "} is not empty and does reach the normalization.
EventSelection sel(std::optional<std::string> mode, Texts bank_ids = {}, Texts bank_names = {},
                   Texts prefixes = {}, Texts excluded = {}) {
  EventSelection selection;
  selection.mode = std::move(mode);
  if (!bank_ids.empty()) selection.bankIds = std::move(bank_ids);
  if (!bank_names.empty()) selection.bankNames = std::move(bank_names);
  if (!prefixes.empty()) selection.eventPathPrefixes = std::move(prefixes);
  if (!excluded.empty()) selection.excludedEventPaths = std::move(excluded);
  return selection;
}

// Six events are in both projects, OnlyTarget is in the target alone and three Mine events are in
// the donor alone. The expected lists below give events in the order inserted here, not
// alphabetically.
struct Inventories {
  ProjectInventory target;
  ProjectInventory donor;
  Inventories() {
    for (const EventRecord& e :
         {record("Music/Theme", {"{b-music}"}, {"Music"}), record("music"), record("Musical/Theme"),
          record("B/x", {"{b-sfx}"}, {"Sfx"}), record("a/x"), record("Vo/Line", {}, {}, {"hello"}),
          record("OnlyTarget", {"{b-sfx}"}, {"Sfx"})}) {
      target.events[e.path] = e;
    }
    // Vo/Line names no bank itself. Its programmer name hello leads through this entry to
    // VoiceBank, which is how selecting voicebank finds it.
    target.audioTableKeyIndex["hello"] = {
        AudioTableKeyEntry{"{table}", "VoiceBank", "{b-voice}", "Assets/VO/hello.wav", "VO"}};
    for (const auto& [path, event] : target.events) {
      if (path != "OnlyTarget") donor.events[path] = event;
    }
    donor.events["B/x"].changedSinceBaseline = true;
    donor.events["Vo/Line"].changedSinceBaseline = true;
    EventRecord created = record("Mine/New", {"{b-sfx}"}, {"Sfx"});
    created.changedSinceBaseline = true;
    donor.events["Mine/New"] = created;
    // Shares the bank of Mine/New but lacks the change flag, which keeps it out of the created
    // lists even when {b-sfx} is selected.
    EventRecord unchanged_created = record("Mine/Old", {"{b-sfx}"}, {"Sfx"});
    donor.events["Mine/Old"] = unchanged_created;
    // Has a key but no bank. Selecting voicebank does not bring it along as a created event,
    // unlike Vo/Line among the candidates.
    EventRecord voice_created = record("Mine/Voice", {}, {}, {"hello"});
    voice_created.changedSinceBaseline = true;
    donor.events["Mine/Voice"] = voice_created;
  }
};

// Another letter case or a leading blank falls back to aggressive, as does no text. Even the exact
// word changes sets onlyChanges just when the donor has a baseline.
TEST(PlanScope, ComesFromTheExactScopeText) {
  ProjectInventory with_baseline;
  with_baseline.baseline = DateBaseline{1000.0, 0.9, 10, 0.0};
  const ProjectInventory without_baseline;
  struct Case {
    std::optional<std::string> text;
    const ProjectInventory* donor;
    const char* scope;
    bool only_changes;
    bool include_events;
  };
  const Case cases[] = {
      {"changes", &with_baseline, "changes", true, true},
      {"changes", &without_baseline, "changes", false, true},
      {"Changes", &with_baseline, "aggressive", false, true},
      {" changes", &with_baseline, "aggressive", false, true},
      {"audio_table", &with_baseline, "audio_table", false, false},
      {std::nullopt, &with_baseline, "aggressive", false, true},
      {"whatever", &with_baseline, "aggressive", false, true},
  };
  for (const auto& c : cases) {
    const PlanScope scope = plan_scope(c.text, *c.donor);
    EXPECT_EQ(scope_name(scope.scope), c.scope) << c.text.value_or("<none>");
    EXPECT_EQ(scope.onlyChanges, c.only_changes) << c.text.value_or("<none>");
    EXPECT_EQ(scope.includeEvents, c.include_events) << c.text.value_or("<none>");
  }
}

// An exclusion covers one path, not a folder: " MUSIC\Theme/" is normalized to the key of
// Music/Theme and removes that event, while music stays. It applies to created events too, as
// mine/new shows.
TEST(CandidateEvents, SelectionModesPrefixesBanksAndExclusions) {
  const Inventories inv;
  struct Case {
    const char* name;
    EventSelection selection;
    bool only_changes;
    Texts expected;  // target order, before the plan's sort
    Texts created;   // donor order
  };
  // Folder prefixes match whole segments without regard to case: Music takes Music/Theme and music
  // but not Musical/Theme. Bank ids are trimmed and lose their case, so " {B-SFX} " finds {b-sfx}.
  // Lists with nothing but blanks select nothing, whereas the inexact mode Banks acts like an
  // absent one.
  const Case cases[] = {
      {"absent selection",
       EventSelection{},
       false,
       {"Music/Theme", "music", "Musical/Theme", "B/x", "a/x", "Vo/Line"},
       {"Mine/New", "Mine/Voice"}},
      {"all ignores bank lists",
       sel("all", {"{nothing}"}),
       false,
       {"Music/Theme", "music", "Musical/Theme", "B/x", "a/x", "Vo/Line"},
       {"Mine/New", "Mine/Voice"}},
      {"only changes", EventSelection{}, true, {"B/x", "Vo/Line"}, {"Mine/New", "Mine/Voice"}},
      {"folder prefix",
       sel("event_folders", {}, {}, {"Music"}),
       false,
       {"Music/Theme", "music"},
       {}},
      {"blank prefixes select nothing", sel("event_folders", {}, {}, {"//", " "}), false, {}, {}},
      {"bank by id", sel("banks", {" {B-SFX} "}), false, {"B/x"}, {"Mine/New"}},
      {"bank by name", sel("banks", {}, {"music"}), false, {"Music/Theme"}, {}},
      {"bank through an AudioTable key", sel("banks", {}, {"voicebank"}), false, {"Vo/Line"}, {}},
      {"banks without keys", sel("banks", {"", " "}), false, {}, {}},
      {"mode not exact",
       sel("Banks", {"{b-sfx}"}),
       false,
       {"Music/Theme", "music", "Musical/Theme", "B/x", "a/x", "Vo/Line"},
       {"Mine/New", "Mine/Voice"}},
      {"exclusions are exact keys",
       sel(std::nullopt, {}, {}, {}, {" MUSIC\\Theme/", "mine/new"}),
       false,
       {"music", "Musical/Theme", "B/x", "a/x", "Vo/Line"},
       {"Mine/Voice"}},
  };
  for (const auto& c : cases) {
    const NormalizedEventSelection n = normalize_event_selection(c.selection);
    const EventPathSet banks = collect_bank_selected_events(inv.target, n);
    // OnlyTarget is in {b-sfx} too, yet no case expects it, since a candidate needs a donor event
    // of the same path.
    EXPECT_EQ(collect_candidate_events(inv.target, inv.donor, n, banks, c.only_changes), c.expected)
        << c.name;
    EXPECT_EQ(collect_created_events(inv.donor, inv.target, n), c.created) << c.name;
  }
}

// The event silent has neither class counts nor a change and drops out; changed stays without a
// single sound.
TEST(CandidateEvents, TransplantListNeedsSoundsOrAChange) {
  ProjectInventory donor;
  EventRecord silent = record("silent");
  EventRecord sounding = record("sounding");
  sounding.classCounts["MultiSound"] = 2;
  EventRecord changed = record("changed");
  changed.changedSinceBaseline = true;
  EventRecord zero = record("zero");
  zero.classCounts["SingleSound"] = 0;
  zero.classCounts["ProgrammerSound"] = 1;
  zero.programmerNames = {"a", "b", "a"};
  for (const EventRecord& e : {silent, sounding, changed, zero})
    donor.events[e.path] = e;
  EXPECT_EQ(collect_transplant_events({"silent", "sounding", "changed", "zero"}, donor),
            (Texts{"sounding", "changed", "zero"}));
  EXPECT_EQ(events_with_programmer_sound({"silent", "sounding", "zero"}, donor), Texts{"zero"});
  EXPECT_EQ(unique_programmer_keys(zero), (Texts{"a", "b"}));
}

TEST(CandidateEvents, FirstUsableAudioTableNeedsAFolderThatExists) {
  ProjectInventory target;
  // {t1} has no source directory and {t2} names one flagged as not existing, so the search passes
  // both and returns the third.
  target.audioTables = {AudioTableRecord{"b", "{b}", "{t1}", "", "", true, 0},
                        AudioTableRecord{"b", "{b}", "{t2}", "", "VO", false, 0},
                        AudioTableRecord{"b", "{b}", "{t3}", "", "VO2", true, 0}};
  ASSERT_NE(first_usable_audio_table(target), nullptr);
  EXPECT_EQ(first_usable_audio_table(target)->id, "{t3}");
  // Leaves the two unusable tables, for which the answer is null and not a fallback.
  target.audioTables.pop_back();
  EXPECT_EQ(first_usable_audio_table(target), nullptr);
}

}  // namespace
}  // namespace tolvaric::fmod
