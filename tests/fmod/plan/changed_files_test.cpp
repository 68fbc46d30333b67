/*
 * Follows a donor's changed audio files through build_migration_plan and checks which become
 * operations and which are left behind with a reason. A test first calls arrange, which fills both
 * inventories of a Pair and writes files into its two projects, then builds the plan and reads its
 * operations, leftBehind and summary. Adjustments to the fixture have to come after arrange,
 * because it assigns the user changes and the target's key entries itself.
 */
#include "fmod/plan/build_plan.h"

#include "plan_fixture.h"

#include <gtest/gtest.h>

namespace tolvaric::fmod {
namespace {
using namespace plan_testing;
using Texts = std::vector<std::string>;

// A donor with a baseline and user changes: two changed AudioFiles and four changed AudioTable
// files; a target with one AudioTable and a bank object defined in a file of another name.
void arrange(Pair& pair) {
  pair.donor.inventory.baseline = DateBaseline{1.0e12, 0.9, 100, 0.0};
  UserChanges changes;
  changes.assetDatesKnown = true;
  // {cf} gets a metadata file below and yields two operations, one for the metadata and one for
  // the wav. {no-metadata} gets none, so its wav is neither planned nor listed as left behind,
  // although it exists on disk.
  changes.audioFiles = {ChangedAudioFile{"{cf}", "sfx/new.wav", true},
                        ChangedAudioFile{"{no-metadata}", "sfx/lost.wav", true}};
  // One file per outcome: hello goes to the path the target has for that key, bye is ogg where the
  // target has wav (other_format), solo has an unknown key but a bank the target holds, and gone
  // finds neither key nor bank there (no_table).
  changes.tableFiles = {
      ChangedTableFile{"hello", "Assets/VO/hello.wav", "Assets/VO", "Voice", "{bv}"},
      ChangedTableFile{"bye", "Assets/VO/bye.ogg", "Assets\\VO", "Voice", "{bv}"},
      ChangedTableFile{"solo", "Assets/Solo/solo.wav", "Assets/Solo", "Solo", "{bsolo}"},
      ChangedTableFile{"gone", "Assets/Gone/gone.wav", "Assets/Gone", "Gone", "{bgone}"}};
  pair.donor.inventory.userChanges = changes;
  pair.donor.write("Metadata/AudioFile/{cf}.xml", object_file_xml("AudioFile", "{cf}"));
  pair.donor.write("Assets/sfx/new.wav", "new");
  pair.donor.write("Assets/sfx/lost.wav", "lost");
  for (const char* file : {"Assets/VO/hello.wav", "Assets/VO/bye.ogg", "Assets/Solo/solo.wav",
                           "Assets/Gone/gone.wav"}) {
    pair.donor.write(file, file);
  }
  const AudioTableRecord vo{"Voice", "{tv}", "{table-vo}", "", "vo", true, 2};
  pair.target.inventory.audioTables = {vo};
  // The target's bank is {tv} while the changed files name {bv}, so hello and bye meet their
  // target entry through the key, not through the bank id.
  pair.target.inventory.audioTableKeyIndex["hello"] = {
      AudioTableKeyEntry{vo.id, vo.bank, vo.bankId, "vo/hello.wav", vo.sourceDirectory}};
  pair.target.inventory.audioTableKeyIndex["bye"] = {
      AudioTableKeyEntry{vo.id, vo.bank, vo.bankId, "vo/bye.wav", vo.sourceDirectory}};
  // {bsolo} exists in the target although no file is named after it: the bank comes along.
  pair.target.write("Metadata/Bank/solo-bank.xml", object_file_xml("Bank", "{bsolo}"));
}

// Empty lists leave their optional unset, so event_folders below is a mode without a single
// prefix.
EventSelection selection(std::optional<std::string> mode, Texts bank_ids, Texts leave_out) {
  EventSelection s;
  s.mode = std::move(mode);
  if (!bank_ids.empty()) s.bankIds = std::move(bank_ids);
  if (!leave_out.empty()) s.leaveOut = std::move(leave_out);
  return s;
}

TEST(ChangedFiles, AudioFilesAndAudioTableFilesOfTheUsersChanges) {
  struct Case {
    const char* name;
    std::optional<std::string> scope;
    EventSelection selection;
    Texts destinations;
    Texts left_behind;  // name:reason
  };
  // Mode and bank lists act on the table files, not on the AudioFiles: {BSOLO} matches {bsolo}
  // regardless of case and keeps solo alone, and files outside the selection are not reported as
  // left behind. Leaving out AUDIO drops both kinds. Destinations are compared in plan order,
  // where Assets/sfx precedes Assets/Solo, the reverse of byte order.
  const Case cases[] = {
      {"all",
       "changes",
       {},
       {"Assets/sfx/new.wav", "Assets/Solo/solo.wav", "Metadata/AudioFile/{cf}.xml",
        "vo/hello.wav"},
       {"bye:other_format", "gone:no_table"}},
      {"leave out audio", "changes", selection(std::nullopt, {}, {"AUDIO"}), {}, {}},
      {"event folders bring no table files",
       "changes",
       selection("event_folders", {}, {}),
       {"Assets/sfx/new.wav", "Metadata/AudioFile/{cf}.xml"},
       {}},
      {"banks filter the table files only",
       "changes",
       selection("banks", {"{BSOLO}"}, {}),
       {"Assets/sfx/new.wav", "Assets/Solo/solo.wav", "Metadata/AudioFile/{cf}.xml"},
       {}},
      {"other scopes bring no changes", "aggressive", {}, {}, {}},
  };
  for (const auto& c : cases) {
    Pair pair;
    arrange(pair);
    const CancelFlag cancel{false};
    auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, c.selection,
                                     c.scope, ProgressCallback{}, cancel);
    // Reading plan.error() here is valid because the streamed message is evaluated only when the
    // assertion fails.
    ASSERT_TRUE(plan.has_value()) << c.name << ": " << plan.error();
    Texts destinations;
    for (const auto& op : plan->operations) {
      destinations.push_back(op.destinationRelativePath);
      // These files are planned on account of the user's change, so no event is attached to them.
      EXPECT_TRUE(op.eventPaths.empty()) << c.name;
    }
    EXPECT_EQ(destinations, c.destinations) << c.name;
    Texts left;
    for (const auto& item : plan->leftBehind) {
      left.push_back(item.name + ":" + std::string(to_text(item.reason)));
      EXPECT_EQ(item.kind, "AudioTable");
    }
    EXPECT_EQ(left, c.left_behind) << c.name;
    EXPECT_EQ(plan->summary.leftBehind, c.left_behind.size()) << c.name;
    EXPECT_EQ(plan->summary.onlyChanges, c.scope == "changes") << c.name;
  }
}

TEST(ChangedFiles, OperationFieldsOfChangedFiles) {
  Pair pair;
  arrange(pair);
  const CancelFlag cancel{false};
  auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                   "changes", ProgressCallback{}, cancel);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  const std::string changed =
      "Fala (arquivo de AudioTable) adicionada ou trocada por voce depois da versao base.";
  for (const auto& op : plan->operations) {
    if (op.destinationRelativePath == "vo/hello.wav") {
      EXPECT_EQ(op.sourceKind, SourceKind::DonorAudioTableChanged);
      EXPECT_EQ(op.sourceRelativePath, "Assets/VO/hello.wav");
      EXPECT_EQ(op.programmerKey, "hello");
      // Table and bank are the target's own, {table-vo} and {tv}, because the key hello was found
      // there.
      EXPECT_EQ(op.targetAudioTableId, "{table-vo}");
      EXPECT_EQ(op.targetBankId, "{tv}");
      EXPECT_EQ(op.targetSourceDirectory, "vo");
      EXPECT_EQ(op.reason, changed);
    } else if (op.destinationRelativePath == "Assets/Solo/solo.wav") {
      // The target has no entry for the key solo, so there is no table to name and the file keeps
      // its donor path.
      EXPECT_EQ(op.programmerKey, std::nullopt);
      EXPECT_EQ(op.targetAudioTableId, std::nullopt);
      EXPECT_EQ(op.reason, changed);
    } else {
      EXPECT_EQ(op.reason, "Audio adicionado ou alterado por voce depois da versao base.");
      EXPECT_EQ(op.operationKind, op.destinationRelativePath.starts_with("Assets/")
                                      ? OperationKind::DirectAsset
                                      : OperationKind::AudiofileMetadata);
    }
  }
}

TEST(ChangedFiles, AnUnchangedTableFileOfAKnownKeyIsNotPlanned) {
  Pair pair;
  arrange(pair);
  EventRecord& target = pair.target.event("Vo/Line", "{line}");
  target.programmerNames = {"hello"};
  EventRecord& donor = pair.donor.event("Vo/Line", "{line}", event_xml("{line}", "Line", ""));
  // Under the changes scope this flag makes the event a candidate, and its key then leads to the
  // donor's table file.
  donor.changedSinceBaseline = true;
  donor.classCounts["ProgrammerSound"] = 1;
  donor.programmerNames = {"hello"};
  pair.donor.inventory.audioTableKeyIndex["hello"] = {
      AudioTableKeyEntry{"{d}", "Voice", "{bv}", "Assets/VO/old/hello.wav", "Assets/VO/old"}};
  pair.donor.write("Assets/VO/old/hello.wav", "unchanged");
  // With no changed table files left, the donor's file for hello exists but counts as unchanged.
  // The AudioFile changes remain in place.
  pair.donor.inventory.userChanges->tableFiles.clear();
  const CancelFlag cancel{false};
  auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                   "changes", ProgressCallback{}, cancel);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  for (const auto& op : plan->operations)
    EXPECT_NE(op.operationKind, OperationKind::AudioTableFile);
  // The file that stays out is not reported as a skipped sample. Its key and table are still
  // counted, one each, and the event itself is planned as XML.
  EXPECT_TRUE(plan->skippedSamples.empty());
  EXPECT_EQ(plan->summary.programmerKeys, 1u);
  EXPECT_EQ(plan->summary.tableTargets, 1u);
  EXPECT_EQ(plan->summary.eventXmlOperations, 1u);
}

}  // namespace
}  // namespace tolvaric::fmod
