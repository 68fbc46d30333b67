/*
 * Builds small target and donor projects and checks which donor file the plan picks for each
 * programmer key of an AudioTable, or which skip code it records. Each test fills the inventories
 * by hand, writes the donor files that are to exist, runs build_migration_plan and compares
 * operations and skips in order. The inventory alone is not enough: an entry whose file was never
 * written is no source. One test covers the searches case by case, one the order over many events,
 * and one a clash with the event's own files.
 */
#include "fmod/plan/build_plan.h"

#include "plan_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace tolvaric::fmod {
namespace {
using namespace plan_testing;
using Texts = std::vector<std::string>;

// The reason tells whether the target already lists the key, REPLACES, or its table gets a file
// for a key it lacks, CREATES. The plan's text has to match to the letter.
constexpr const char* REPLACES = "Substitui o arquivo usado pela AudioTable do projeto novo.";
constexpr const char* CREATES = "Cria arquivo ausente na AudioTable do projeto novo.";

// The bank id is derived from the table id, so "{en}" gives "{bank-{en}}". Tables can thus share
// the bank name "Voice" and still have different bank ids.
AudioTableRecord table(std::string id, std::string folder, bool exists = true,
                       std::string bank = "Voice") {
  return AudioTableRecord{bank, "{bank-" + id + "}", id, "", std::move(folder), exists, 0};
}

// Copies the identity of the table into a key entry. The file is given apart from it and need not
// lie in the table's folder, which several cases use.
AudioTableKeyEntry entry(const AudioTableRecord& t, std::string file) {
  return AudioTableKeyEntry{t.id, t.bank, t.bankId, std::move(file), t.sourceDirectory};
}

// A ProgrammerSound event that both projects have, with the given target key names.
void add_voice_event(Pair& pair, Texts names) {
  EventRecord& target = pair.target.event("Vo/Line", "{line}");
  target.classCounts["ProgrammerSound"] = 1;
  target.programmerNames = std::move(names);
  EventRecord& donor = pair.donor.event("Vo/Line", "{line}");
  donor.classCounts["ProgrammerSound"] = 1;
  // The names were moved into the target's record, so the donor copies them from there.
  donor.programmerNames = target.programmerNames;
}

// Operations and skips are compared as whole lists, so their order counts. The two totals also
// count keys and tables that end in a skip.
struct Expected {
  std::vector<std::array<std::string, 4>> operations;  // destination, source, kind, reason
  std::vector<std::array<std::string, 3>> skipped;     // code, key, targetSourceDirectory
  std::uint64_t programmerKeys;
  std::uint64_t tableTargets;
};

TEST(AudioTableKeyStage, SearchesAndSkipCodes) {
  struct Case {
    const char* name;
    std::function<void(Pair&)> arrange;
    Expected expected;
  };
  const Case cases[] = {
      {"the target lists the key in two tables",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         const auto en = table("{en}", "Assets/VO/en");
         const auto ru = table("{ru}", R"(Assets\VO\ru\)");
         // The second folder is written with backslashes and a trailing one, yet its operation
         // must come out with a plain forward-slash destination.
         p.target.inventory.audioTables = {en, ru};
         p.target.inventory.audioTableKeyIndex["hello"] = {entry(en, "Assets/VO/en/hello.ogg"),
                                                           entry(ru, "Assets/VO/ru/hello.ogg")};
         // This folder differs from the target's only in the case of its letters and is not taken
         // as the same: the expected kind is the unique-key one. The one donor file then serves
         // both target tables.
         const auto donor_en = table("{d-en}", "assets/vo/EN");
         p.donor.inventory.audioTableKeyIndex["hello"] = {
             entry(donor_en, "Assets/VO/en/hello.ogg")};
         p.donor.write("Assets/VO/en/hello.ogg", "ogg");
       },
       {{{"Assets/VO/en/hello.ogg", "Assets/VO/en/hello.ogg", "donor_audio_table_unique_key",
          REPLACES},
         {"Assets/VO/ru/hello.ogg", "Assets/VO/en/hello.ogg", "donor_audio_table_unique_key",
          REPLACES}},
        {},
        1,
        2}},
      {"the same folder twice is ambiguous",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         const auto en = table("{en}", "Assets/VO/en");
         p.target.inventory.audioTables = {en};
         p.target.inventory.audioTableKeyIndex["hello"] = {entry(en, "Assets/VO/en/hello.wav")};
         // "VO/en" and "Assets/VO/en" name the same folder, as the leading "Assets" may be left
         // out. Both entries therefore match, both files exist, and nothing decides between them.
         const auto d1 = table("{d1}", "VO/en");
         const auto d2 = table("{d2}", "Assets/VO/en");
         p.donor.inventory.audioTableKeyIndex["hello"] = {entry(d1, "Assets/VO/en/hello.wav"),
                                                          entry(d2, "Assets/VO/en/sub/hello.wav")};
         p.donor.write("Assets/VO/en/hello.wav", "a");
         p.donor.write("Assets/VO/en/sub/hello.wav", "b");
       },
       {{}, {{"donor_source_ambiguous", "hello", "Assets/VO/en"}}, 1, 1}},
      {"one passing file of the same folder is the source",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         const auto en = table("{en}", "Assets/VO/en");
         p.target.inventory.audioTables = {en};
         p.target.inventory.audioTableKeyIndex["hello"] = {entry(en, "Assets/VO/en/hello.wav")};
         const auto d1 = table("{d1}", "VO/en");
         // The second file is never written, so it drops out before the candidates are counted and
         // the remaining one is no longer ambiguous.
         p.donor.inventory.audioTableKeyIndex["hello"] = {entry(d1, "Assets/VO/en/hello.wav"),
                                                          entry(d1, "Assets/VO/en/gone.wav")};
         p.donor.write("Assets/VO/en/hello.wav", "a");
       },
       {{{"Assets/VO/en/hello.wav", "Assets/VO/en/hello.wav", "donor_audio_table_same_source",
          REPLACES}},
        {},
        1,
        1}},
      {"another extension is no source",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         const auto en = table("{en}", "Assets/VO/en");
         p.target.inventory.audioTables = {en};
         p.target.inventory.audioTableKeyIndex["hello"] = {entry(en, "Assets/VO/en/hello.ogg")};
         p.donor.inventory.audioTableKeyIndex["hello"] = {entry(en, "Assets/VO/en/hello.wav")};
         // The donor offers the file through both indexes and it exists on disk, so only the
         // extension, .wav against the target's .ogg, rules it out. Paths in this index leave out
         // the leading "Assets".
         p.donor.inventory.assetFileIndexByBasename["hello"] = {{".wav", "VO/en/hello.wav"}};
         p.donor.write("Assets/VO/en/hello.wav", "a");
       },
       {{}, {{"donor_source_missing", "hello", "Assets/VO/en"}}, 1, 1}},
      {"no table for the key",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         // The table without a folder and the one whose folder does not exist are not usable. Two
         // usable ones remain and the key gives no hint which, so the key is counted but no table
         // target is.
         p.target.inventory.audioTables = {table("{a}", "A"), table("{b}", "B"),
                                           table("{c}", "", true), table("{d}", "D", false)};
       },
       {{}, {{"target_key_missing_from_audio_table", "hello", ""}}, 1, 0}},
      {"the only usable table takes a key it lacks",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         // With the second table's folder absent, just one is usable and takes the key. The
         // destination joins its folder to the donor's file name, "Assets/Voice/" and "hello.WAV",
         // keeping the case of the extension.
         p.target.inventory.audioTables = {table("{v}", "Assets\\Voice\\"),
                                           table("{x}", "X", false)};
         const auto other = table("{o}", "Assets/Other");
         p.donor.inventory.audioTableKeyIndex["hello"] = {entry(other, "Voice/en/hello.WAV")};
         p.donor.write("Voice/en/hello.WAV", "wav");
       },
       {{{"Assets/Voice/hello.WAV", "Voice/en/hello.WAV", "donor_audio_table_unique_key", CREATES}},
        {},
        1,
        1}},
      {"a donor table of the same bank is matched",
       [](Pair& p) {
         add_voice_event(p, {"hello"});
         p.target.inventory.audioTables = {table("{a}", "Assets/A", true, "Other"),
                                           table("{v}", "Assets/New", true, "Voice")};
         // Two target tables are usable here, so the bank decides: "  VOICE " matches "Voice" once
         // outer spaces and letter case are ignored. The file goes to the new folder of that bank.
         const auto old = table("{o}", "Assets/Old", true, "  VOICE ");
         p.donor.inventory.audioTableKeyIndex["hello"] = {entry(old, "Assets/Old/hello.wav")};
         p.donor.write("Assets/Old/hello.wav", "wav");
       },
       {{{"Assets/New/hello.wav", "Assets/Old/hello.wav", "donor_audio_table_unique_key", CREATES}},
        {},
        1,
        1}},
      {"an asset with a capital letter is found by its base name",
       [](Pair& p) {
         add_voice_event(p, {"Hello"});
         const auto vo = table("{vo}", "Assets/VO");
         p.target.inventory.audioTables = {vo};
         p.target.inventory.audioTableKeyIndex["Hello"] = {entry(vo, "Assets/VO/Hello.wav")};
         // Two files share the base name, but only the first lies in the target table's folder.
         // "VOX" merely begins with the same letters, so folders must be compared by whole names.
         p.donor.inventory.assetFileIndexByBasename["Hello"] = {{".wav", "VO/Hello.wav"},
                                                                {".wav", "VOX/Hello.wav"}};
         p.donor.write("Assets/VO/Hello.wav", "wav");
         p.donor.write("Assets/VOX/Hello.wav", "wav");
       },
       {{{"Assets/VO/Hello.wav", "Assets/VO/Hello.wav", "donor_asset_same_source_basename",
          REPLACES}},
        {},
        1,
        1}},
      {"a direct asset of the event is the last resort",
       [](Pair& p) {
         add_voice_event(p, {"hi"});
         const auto vo = table("{vo}", "Assets/VO");
         p.target.inventory.audioTables = {vo};
         p.target.inventory.audioTableKeyIndex["hi"] = {entry(vo, "Assets/VO/hi.wav")};
         // No index lists the key, so the search falls back on the event's own assets. "HI.wav"
         // matches the key "hi" without regard to case; the second asset is flagged false and has
         // no file.
         p.donor.inventory.events.at("Vo/Line").directAudioAssets = {
             DirectAudioAsset{true, "Old/HI.wav", "{a1}"},
             DirectAudioAsset{false, "Old/hi.wav", "{a2}"}};
         p.donor.write("Assets/Old/HI.wav", "wav");
       },
       {{{"Assets/VO/hi.wav", "Assets/Old/HI.wav", "donor_direct_asset", REPLACES}}, {}, 1, 1}},
      {"a repeated key is counted each time and merges",
       [](Pair& p) {
         // Both mentions raise the key and target totals to 2, but they lead to the same
         // destination and leave a single operation.
         add_voice_event(p, {"hello", "hello"});
         const auto vo = table("{vo}", "Assets/VO");
         p.target.inventory.audioTables = {vo};
         p.target.inventory.audioTableKeyIndex["hello"] = {entry(vo, "Assets/VO/hello.wav")};
         p.donor.inventory.audioTableKeyIndex["hello"] = {entry(vo, "Assets/VO/hello.wav")};
         p.donor.write("Assets/VO/hello.wav", "wav");
       },
       {{{"Assets/VO/hello.wav", "Assets/VO/hello.wav", "donor_audio_table_same_source", REPLACES}},
        {},
        2,
        2}},
  };
  for (const auto& c : cases) {
    // A new pair for each case keeps files and inventory entries of one case from serving as
    // sources in the next.
    Pair pair;
    c.arrange(pair);
    const CancelFlag cancel{false};
    auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                     "audio_table", ProgressCallback{}, cancel);
    ASSERT_TRUE(plan.has_value()) << c.name << ": " << plan.error();
    std::vector<std::array<std::string, 4>> operations;
    for (const auto& op : plan->operations) {
      operations.push_back({op.destinationRelativePath, op.sourceRelativePath,
                            std::string(to_text(op.sourceKind)), op.reason.value_or("")});
      EXPECT_EQ(op.operationKind, OperationKind::AudioTableFile) << c.name;
      EXPECT_EQ(op.eventPaths, Texts{"Vo/Line"}) << c.name;
      EXPECT_TRUE(op.programmerKey.has_value()) << c.name;
      EXPECT_TRUE(op.targetAudioTableId && op.targetBank && op.targetBankId &&
                  op.targetSourceDirectory)
          << c.name;
    }
    std::vector<std::array<std::string, 3>> skipped;
    for (const auto& item : plan->skippedSamples) {
      skipped.push_back({std::string(to_text(item.code)), item.programmerKey.value_or(""),
                         item.targetSourceDirectory.value_or("")});
    }
    EXPECT_EQ(operations, c.expected.operations) << c.name;
    EXPECT_EQ(skipped, c.expected.skipped) << c.name;
    const PlanSummary& s = plan->summary;
    EXPECT_EQ(s.programmerKeys, c.expected.programmerKeys) << c.name;
    EXPECT_EQ(s.tableTargets, c.expected.tableTargets) << c.name;
    EXPECT_EQ(s.eventsConsidered, 1u) << c.name;
    EXPECT_EQ(s.scope, MigrationScope::AudioTable) << c.name;
    // These three counters must account for every skip of the case, so a skip counted under
    // another reason would show.
    EXPECT_EQ(s.skippedMissingTargetKey + s.skippedMissingDonorSource + s.skippedAmbiguousSource,
              c.expected.skipped.size())
        << c.name;
  }
}

// The stage's searches run side by side; the plan still takes what each event's keys found in the
// events' order, with each skip beside the operations around it.
TEST(AudioTableKeyStage, ManyEventsGiveTheirOperationsAndSkipsInTheEventsOrder) {
  Pair pair;
  const auto en = table("{en}", "Assets/VO/en");
  const auto d1 = table("{d1}", "VO/en");
  const auto d2 = table("{d2}", "Assets/VO/en");
  pair.target.inventory.audioTables = {en};
  std::vector<std::array<std::string, 3>> expected;  // code or "operation", key, event
  for (int i = 0; i < 40; ++i) {
    // The padding makes the order of the names as text the same as the order of the numbers:
    // without it "Line10" would sort before "Line9".
    const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
    const std::string path = "Vo/Line" + number;
    const std::string key = "k" + number;
    const std::string file = "Assets/VO/en/" + key + ".wav";
    for (Project* side : {&pair.target, &pair.donor}) {
      EventRecord& event = side->event(path, "{line-" + number + "}");
      event.classCounts["ProgrammerSound"] = 1;
      event.programmerNames = {key};
    }
    switch (i % 4) {
      case 0:  // the target's only usable table takes a key it lacks; the donor has no source
        expected.push_back({"donor_source_missing", key, path});
        // Goes on to the next event before the index entries below are made, so neither project
        // lists this key.
        continue;
      case 1:  // one source in the same folder
        // The letter and two digits make 3 bytes, the source size checked further down.
        pair.donor.write(file, "a" + number);
        expected.push_back({"operation", key, path});
        break;
      case 2:  // the donor lacks the file its table names
        expected.push_back({"donor_source_missing", key, path});
        break;
      default:  // two sources in the same folder
        pair.donor.inventory.audioTableKeyIndex[key].push_back(
            entry(d2, "Assets/VO/en/sub/" + key + ".wav"));
        pair.donor.write(file, "a");
        pair.donor.write("Assets/VO/en/sub/" + key + ".wav", "b");
        expected.push_back({"donor_source_ambiguous", key, path});
        break;
    }
    pair.target.inventory.audioTableKeyIndex[key] = {entry(en, file)};
    auto& donor_entries = pair.donor.inventory.audioTableKeyIndex[key];
    // Goes in front of any entry added in the switch, so an ambiguous key has the plain file first
    // and the "sub" one second.
    donor_entries.insert(donor_entries.begin(), entry(d1, file));
  }
  const CancelFlag cancel{false};
  auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                   "audio_table", ProgressCallback{}, cancel);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  std::vector<std::array<std::string, 3>> got;
  // Operations and skips come back in two separate lists. One position in each, moved on as the
  // expected list is walked, checks that both keep the order of the events.
  std::size_t operation = 0;
  std::size_t skip = 0;
  for (const auto& [code, key, path] : expected) {
    if (code == "operation") {
      ASSERT_LT(operation, plan->operations.size());
      const PlanOperation& op = plan->operations[operation++];
      EXPECT_EQ(op.destinationRelativePath, "Assets/VO/en/" + key + ".wav");
      EXPECT_EQ(op.sourceRelativePath, "Assets/VO/en/" + key + ".wav");
      EXPECT_EQ(op.sourceSize, 3u);
      got.push_back({"operation", op.programmerKey.value_or(""), op.eventPaths.at(0)});
    } else {
      ASSERT_LT(skip, plan->skippedSamples.size());
      const SkippedItem& item = plan->skippedSamples[skip++];
      got.push_back(
          {std::string(to_text(item.code)), item.programmerKey.value_or(""), item.eventPath});
    }
  }
  EXPECT_EQ(got, expected);
  // Both lists must be used up, or the plan holds entries that no event accounts for.
  EXPECT_EQ(operation, plan->operations.size());
  EXPECT_EQ(skip, plan->skippedSamples.size());
  // Skipped keys count too: 40 events with one key each, and one target table for each key.
  EXPECT_EQ(plan->summary.programmerKeys, 40u);
  EXPECT_EQ(plan->summary.tableTargets, 40u);
}

TEST(AudioTableKeyStage, AKeyStageFileWinsItsDestinationOverALaterEventFile) {
  Pair pair;
  add_voice_event(pair, {"hello"});
  EventRecord& donor = pair.donor.inventory.events.at("Vo/Line");
  // Besides its programmer sound the donor event now has a direct sound of its own, whose file
  // would go to the same destination as the key's file.
  donor.classCounts["SingleSound"] = 1;
  donor.directAudioAssets = {DirectAudioAsset{true, "VO/hello.wav", "{a1}"}};
  donor.directAudioRefs = {"{a1}"};
  donor.directAudioRefHealth["metadata_and_asset_file"] = 1;
  donor.file = "Metadata/Event/{line}.xml";
  pair.donor.write(donor.file, event_xml("{line}", "Line", ""));
  const auto vo = table("{vo}", "Assets/VO");
  pair.target.inventory.audioTables = {vo};
  pair.target.inventory.audioTableKeyIndex["hello"] = {entry(vo, "Assets/VO/hello.wav")};
  // The key's source lies in a subfolder, so its path tells it apart from the event's own file
  // although both are called hello.wav.
  pair.donor.inventory.audioTableKeyIndex["hello"] = {entry(vo, "Assets/VO/ru/hello.wav")};
  pair.donor.write("Assets/VO/ru/hello.wav", "ru");
  pair.donor.write("Assets/VO/hello.wav", "other");
  const CancelFlag cancel{false};
  // No scope is given, so the plan covers the event files as well as the table keys; with
  // "audio_table" there would be no clash to test.
  auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                   std::nullopt, ProgressCallback{}, cancel);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  bool found = false;
  for (const auto& op : plan->operations) {
    if (op.destinationRelativePath != "Assets/VO/hello.wav") continue;
    found = true;
    EXPECT_EQ(op.operationKind, OperationKind::AudioTableFile);
    EXPECT_EQ(op.sourceRelativePath, "Assets/VO/ru/hello.wav");
  }
  EXPECT_TRUE(found);
  // The losing file is not dropped silently: it is counted as a conflict and recorded as a skip
  // under its event.
  EXPECT_EQ(plan->summary.destinationConflicts, 1u);
  ASSERT_EQ(plan->skippedSamples.size(), 1u);
  EXPECT_EQ(plan->skippedSamples[0].code, SkipCode::DestinationConflict);
  EXPECT_EQ(plan->skippedSamples[0].eventPath, "Vo/Line");
}

}  // namespace
}  // namespace tolvaric::fmod
