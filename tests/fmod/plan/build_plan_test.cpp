/*
 * Runs the migration planner on pairs of small projects and checks the plan or the error that
 * comes back. Each test fills a donor and a target, both as inventory records and as files on
 * disk, because the planner compares real bytes and resolves real paths. It then reads the
 * operations, the summary counts, the skipped and left-behind items and the progress records. The
 * two-event sound pair is the shared starting point for several tests, which change it before
 * planning; a larger set of 700 events covers the comparison stage.
 */
#include "fmod/plan/build_plan.h"
#include "support/json.h"

#include "fmod/xml/event_transplant.h"
#include "plan_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>

namespace tolvaric::fmod {
namespace {
using namespace plan_testing;
using Texts = std::vector<std::string>;

// Leaving scope and selection empty gives the defaults, which the first test pins as the
// Aggressive scope with all events selected. The cancel flag is never set here, so an error from
// this helper has another cause.
std::expected<MigrationPlan, std::string> plan_of(const Pair& pair,
                                                  std::optional<std::string> scope = std::nullopt,
                                                  std::optional<EventSelection> selection = {}) {
  const CancelFlag cancel{false};
  return build_migration_plan(pair.target.inventory, pair.donor.inventory, selection, scope,
                              ProgressCallback{}, cancel);
}

Texts destinations(const MigrationPlan& plan) {
  Texts out;
  for (const auto& op : plan.operations)
    out.push_back(op.destinationRelativePath);
  return out;
}

// The result points into the plan, so the plan must outlive it. When nothing matches, the failure
// is recorded without stopping the test, and a static empty operation gives the caller something
// valid to read.
const PlanOperation& op_at(const MigrationPlan& plan, const std::string& destination) {
  for (const auto& op : plan.operations) {
    if (op.destinationRelativePath == destination) return op;
  }
  ADD_FAILURE() << "no operation for " << destination;
  static const PlanOperation none;
  return none;
}

// Two events of a sound effect pair: both use the AudioFile {af1}; "Sfx/Shot" also has a
// reference that only a cache file serves.
void add_sound_events(Pair& pair) {
  // The bus and the parameter must exist in the target, otherwise the events' references to them
  // would be put to the missing-reference check.
  pair.target.object("Group", "MixerGroup", "{bus}");
  pair.target.object("ParameterPreset", "ParameterPreset", "{param}");
  using Named = std::pair<std::string, std::string>;
  for (const auto& [path, id] : {Named{"Sfx/Shot", "{shot}"}, Named{"Sfx/Other", "{other}"}}) {
    // Target ids put a t after the brace, so {shot} becomes {tshot}. The differing ids let a test
    // tell the donor's source file from the target's destination file.
    pair.target.event(path, std::string("{t") + id.substr(1), event_xml("{t}", "x", "{bus}"));
    const std::string xml =
        event_xml(id, path, "{bus}",
                  {{"SingleSound", id + "-ss", {{"audioFile", "{af1}"}}},
                   {"ParameterCondition", id + "-pc", {{"parameter", "{param}"}}}});
    EventRecord& donor = pair.donor.event(path, id, xml);
    donor.classCounts["SingleSound"] = 1;
    // {pdc1} is listed twice and counted as two cache-only references below, yet it names one
    // cache file, so the plan must copy that file once.
    donor.directAudioRefs = {"{af1}", "{pdc1}", "{pdc1}"};
    donor.directAudioAssets = {DirectAudioAsset{true, "sfx/shot.wav", "{af1}"}};
    donor.directAudioRefHealth["metadata_and_asset_file"] = 1;
    donor.directAudioRefHealth["cache_pdc_only"] = 2;
  }
  // These three files are written to the donor alone, so in the unchanged pair their copies are
  // new files and not replacements.
  pair.donor.write("Metadata/AudioFile/{af1}.xml", object_file_xml("AudioFile", "{af1}"));
  pair.donor.write("Assets/sfx/shot.wav", "RIFF-shot");
  pair.donor.write(".cache/{pdc1}.pdc", "pdc");
}

TEST(BuildMigrationPlan, TransplantedEventsBringTheirXmlAudioFilesAssetsAndCache) {
  Pair pair;
  add_sound_events(pair);
  auto plan = plan_of(pair);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  // Destinations come in byte order, where the dot of .cache sorts before the A of Assets and the
  // M of Metadata.
  EXPECT_EQ(destinations(*plan),
            (Texts{".cache/{pdc1}.pdc", "Assets/sfx/shot.wav", "Metadata/AudioFile/{af1}.xml",
                   "Metadata/Event/{tother}.xml", "Metadata/Event/{tshot}.xml"}));
  // Ids number the finished list from 1 with no gaps, so they depend on its order.
  for (std::size_t i = 0; i < plan->operations.size(); ++i) {
    EXPECT_EQ(plan->operations[i].id, "op-" + std::to_string(i + 1));
  }
  const PlanOperation& event = op_at(*plan, "Metadata/Event/{tshot}.xml");
  EXPECT_EQ(event.operationKind, OperationKind::EventXml);
  EXPECT_EQ(event.sourceKind, SourceKind::DonorEventXml);
  // The event is read from the donor's {shot}.xml but written over the target's {tshot}.xml, which
  // keeps the target's identity for the event.
  EXPECT_EQ(event.sourceRelativePath, "Metadata/Event/{shot}.xml");
  EXPECT_EQ(event.eventXmlPatch, true);
  EXPECT_TRUE(event.destinationExists);
  EXPECT_EQ(event.eventPaths, Texts{"Sfx/Shot"});
  // Shared files serve both events, in transplant-list order (candidates sorted by bytes).
  EXPECT_EQ(op_at(*plan, "Metadata/AudioFile/{af1}.xml").eventPaths,
            (Texts{"Sfx/Other", "Sfx/Shot"}));
  EXPECT_EQ(op_at(*plan, "Assets/sfx/shot.wav").sourceKind, SourceKind::DonorDirectAsset);
  EXPECT_EQ(op_at(*plan, ".cache/{pdc1}.pdc").operationKind, OperationKind::CachePdc);
  // The patch flag stays unset on a plain copy, which is different from being false.
  EXPECT_EQ(op_at(*plan, ".cache/{pdc1}.pdc").eventXmlPatch, std::nullopt);

  const PlanSummary& s = plan->summary;
  EXPECT_EQ(s.operations, 5u);
  EXPECT_EQ(s.eventXmlOperations, 2u);
  EXPECT_EQ(s.metadataOperations, 1u);
  EXPECT_EQ(s.directAssetOperations, 1u);
  EXPECT_EQ(s.cachePdcOperations, 1u);
  // Only the two event files already exist in the target; the AudioFile, the asset and the cache
  // file are new.
  EXPECT_EQ(s.filesToReplace, 2u);
  std::uint64_t bytes = 0;
  for (const auto& op : plan->operations)
    bytes += op.sourceSize;
  EXPECT_EQ(s.bytesToCopy, bytes);
  EXPECT_EQ(s.selectedCommonEvents, 2u);
  EXPECT_EQ(s.eventsConsidered, 2u);
  EXPECT_EQ(s.scope, MigrationScope::Aggressive);
  EXPECT_EQ(s.eventSelectionMode, SelectionMode::All);
  EXPECT_FALSE(s.eventSelectionActive);
  // Each donor event has two references served only by a cache file, the target's none.
  EXPECT_EQ(s.skippedDonorDirectIncomplete, 2u);
  EXPECT_EQ(s.skippedTotal, 2u);
  EXPECT_EQ(s.skippedUnchanged, 0u);
  ASSERT_EQ(plan->skippedSamples.size(), 2u);
  // This code is a notice and not a refusal: both events are counted as skipped here and still
  // have their XML among the operations.
  EXPECT_EQ(plan->skippedSamples[0],
            (SkippedItem{SkipCode::DonorDirectIncomplete, "Sfx/Other", std::nullopt,
                         "O evento antigo tem mais audios sem arquivo que o novo; ele ainda e "
                         "transplantado e copia o que existir.",
                         std::nullopt}));
  EXPECT_EQ(plan->operationSamples, plan->operations);
  EXPECT_EQ(plan->targetProjectPath, pair.target.inventory.projectPath);
  EXPECT_EQ(plan->donorProjectPath, pair.donor.inventory.projectPath);
  EXPECT_TRUE(plan->id.starts_with("fmod-plan-"));
  // The id is createdAt with the characters at positions 13, 16 and 19 turned into hyphens, so
  // both must come from one reading of the clock.
  EXPECT_EQ(
      plan->id,
      "fmod-plan-" +
          std::string(plan->createdAt).replace(13, 1, "-").replace(16, 1, "-").replace(19, 1, "-"));
}

TEST(BuildMigrationPlan, MissingReferencesSkipTheEventWhole) {
  Pair pair;
  pair.target.object("Group", "MixerGroup", "{bus}");
  // The upper-case extension is deliberate: the third case below expects {af-donor} to be known as
  // a donor object, so the id must be found in a .XML file too.
  pair.donor.write("Metadata/AudioFile/{af-donor}.XML", object_file_xml("AudioFile", "{af-donor}"));
  // Objects of the donor that the target lacks; an id the donor does not have at all is not the
  // plan's to report.
  pair.donor.object("ParameterPreset", "ParameterPreset", "{lost}");
  pair.donor.object("Effect", "Effect", "{fx}");
  struct Case {
    const char* path;
    std::vector<XmlObject> extra;
    std::string bus;
    bool skipped;
    const char* descriptions;
  };
  // A reference blocks an event when the donor has the object and the target does not. In A,
  // {lost} counts and {lost2} does not. In B the same kind of gap is accepted because the
  // relationship is audioFile. In C, {af-donor} under effect does count, {fx} under chain counts,
  // and {af-gone} is known to neither project. In D a bus that neither project defines holds
  // nothing back.
  const Case cases[] = {
      {"A/param",
       {{"ParameterCondition", "{a1}", {{"parameter", "{lost}"}, {"parameter", "{lost2}"}}}},
       "{bus}",
       true,
       "parameter"},
      {"B/audiofile-in-donor",
       {{"SingleSound", "{b1}", {{"audioFile", "{af-donor}"}}}},
       "{bus}",
       false,
       ""},
      {"C/same-id-other-relationship",
       {{"Thing",
         "{c1}",
         {{"effect", "{af-donor}"}, {"audioFile", "{af-gone}"}, {"chain", "{fx}"}}}},
       "{bus}",
       true,
       "chain, effect"},
      {"D/only-bus-missing", {}, "{other-bus}", false, ""},
  };
  for (const auto& c : cases) {
    // Ids come from the first letter of the path, giving {A} in the donor and {tA} in the target,
    // so each case needs its own letter.
    const std::string id = std::string("{") + c.path[0] + "}";
    pair.target.event(c.path, std::string("{t") + c.path[0] + "}", event_xml("{t}", "x", "{bus}"));
    pair.donor.event(c.path, id, event_xml(id, c.path, c.bus, c.extra)).changedSinceBaseline = true;
  }
  auto plan = plan_of(pair);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  Texts transplanted;
  // Each surviving event brings just its XML here, so the first event path of every operation is
  // enough to list what was transplanted. The at call throws if an operation names no event.
  for (const auto& op : plan->operations)
    transplanted.push_back(op.eventPaths.at(0));
  EXPECT_EQ(transplanted, (Texts{"B/audiofile-in-donor", "D/only-bus-missing"}));
  ASSERT_EQ(plan->skippedSamples.size(), 2u);
  EXPECT_EQ(plan->summary.skippedEventReferencesMissing, 2u);
  ASSERT_EQ(plan->leftBehind.size(), 2u);
  // Counts only the skipped cases. It can index both result lists because the cases are written in
  // path order, the same order in which the plan reports them.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    if (!c.skipped) continue;
    const SkippedItem& item = plan->skippedSamples[seen];
    EXPECT_EQ(item.code, SkipCode::EventReferencesMissing);
    EXPECT_EQ(item.eventPath, c.path);
    // The reason names relationships, not ids, in sorted order: the third case has effect before
    // chain in its XML but reads "chain, effect".
    EXPECT_EQ(item.reason,
              std::string("O evento antigo aponta para objetos que nao existem no projeto novo (") +
                  c.descriptions + ").");
    const LeftBehindItem& left = plan->leftBehind[seen];
    EXPECT_EQ(left.kind, "Event");
    EXPECT_EQ(left.reason, LeftBehindReason::NeedsMissing);
    EXPECT_EQ(left.name, c.path);
    // The left-behind path is the donor's file, {A}.xml, and not the target's {tA}.xml.
    EXPECT_EQ(left.relativePath, std::string("Metadata/Event/{") + c.path[0] + "}.xml");
    EXPECT_FALSE(left.canReplace);
    ++seen;
  }
  EXPECT_EQ(plan->leftBehind[0].detail, Texts{"parameter"});
  EXPECT_EQ(plan->leftBehind[1].detail, (Texts{"chain", "effect"}));
}

TEST(BuildMigrationPlan, IdsDefinedInsideEventFilesAreSearched) {
  Pair pair;
  pair.target.object("Group", "MixerGroup", "{bus}");
  // The donor's event X defines {nested}; the target has the same file and defines it too.
  pair.donor.write("Metadata/Event/{x}.xml",
                   event_xml("{x}", "x", "{bus}", {{"GameParameter", "{nested}", {}}}));
  pair.target.write("Metadata/Event/{x}.xml",
                    event_xml("{x}", "x", "{bus}", {{"GameParameter", "{nested}", {}}}));
  // The donor's event Y defines {lost}, twice over: Y and Z; the first file in name order wins.
  pair.donor.write("Metadata/Event/{y}.XML",
                   event_xml("{y}", "y", "{bus}", {{"GameParameter", "{lost}", {}}}));
  pair.donor.write("Metadata/Event/{z}.xml",
                   event_xml("{z}", "z", "{bus}", {{"GameParameter", "{lost}", {}}}));
  const struct {
    const char* path;
    const char* ref;
  } events[] = {{"E/nested", "{nested}"}, {"E/lost", "{lost}"}, {"E/ghost", "{ghost}"}};
  // The three events differ only in the id they refer to: {nested} is defined inside an event file
  // of the target, {lost} only inside donor event files, and {ghost} nowhere.
  for (const auto& e : events) {
    const std::string id = std::string("{") + e.path + "}";
    pair.target.event(e.path, std::string("{t-") + e.path + "}", event_xml("{t}", "t", "{bus}"));
    pair.donor
        .event(e.path, id,
               event_xml(id, e.path, "{bus}", {{"Condition", id + "c", {{"parameter", e.ref}}}}))
        .classCounts["SingleSound"] = 1;
  }
  auto plan = plan_of(pair);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  Texts transplanted;
  for (const auto& op : plan->operations)
    transplanted.push_back(op.eventPaths.at(0));
  // {ghost} does not stop its event, because an id that the donor lacks as well is not reported as
  // missing. Only {lost} does, being present in the donor and absent from the target.
  EXPECT_EQ(transplanted, (Texts{"E/ghost", "E/nested"}));
  ASSERT_EQ(plan->skippedSamples.size(), 1u);
  EXPECT_EQ(plan->skippedSamples[0].eventPath, "E/lost");
  // Present without a file of their own: only what the target's event files define.
  EXPECT_EQ(plan->nestedObjectIds, Texts{"{nested}"});
}

TEST(BuildMigrationPlan, PathsOutsideEitherProjectEndThePlan) {
  struct Case {
    const char* name;
    std::function<void(Pair&)> arrange;
    const char* error;
    // Cases that leave this out run in the default scope.
    std::optional<std::string> scope = std::nullopt;
  };
  // The user's changes as the analysis of a dated donor reports them.
  auto dated = [](Pair& p) {
    // The last three cases need this first: two of them assign through userChanges, which must
    // hold a value before it is dereferenced.
    p.donor.inventory.baseline = DateBaseline{1.0e12, 0.9, 100, 0.0};
    p.donor.inventory.userChanges = UserChanges{};
  };
  const Case cases[] = {
      {"event file outside the donor",
       [](Pair& p) { p.donor.inventory.events.begin().value().file = "../outside.xml"; },
       "Caminho fora do projeto bloqueado: ../outside.xml"},
      {"asset outside the donor",
       [](Pair& p) {
         // Asset paths are relative to Assets, so two steps up are needed to leave the project:
         // the first only leaves Assets and the second leaves the root. The error shows the joined
         // path.
         p.donor.inventory.events.begin().value().directAudioAssets[0].assetPath = "../../x.wav";
       },
       "Caminho fora do projeto bloqueado: Assets/../../x.wav"},
      {"donor assets through a link",
       [](Pair& p) {
         // The path in the record stays ordinary and the file exists at the other end of the link,
         // so only resolving the link shows that the asset lies outside the donor.
         fs::remove_all(p.donor.root / "Assets");
         fs::create_directories(p.dir / "elsewhere/sfx");
         tolvaric::testing::write_file(p.dir / "elsewhere/sfx/shot.wav", "x");
         fs::create_directory_symlink(p.dir / "elsewhere", p.donor.root / "Assets");
       },
       "Caminho fora do projeto bloqueado: Assets/sfx/shot.wav"},
      {"target event file through a link",
       [](Pair& p) {
         // Here the destination is at fault: the donor's files are in place, but a copy into the
         // target's AudioFile folder would be written outside it.
         fs::create_directories(p.dir / "elsewhere-meta");
         fs::remove_all(p.target.root / "Metadata/AudioFile");
         fs::create_directory_symlink(p.dir / "elsewhere-meta",
                                      p.target.root / "Metadata/AudioFile");
       },
       "Caminho fora do projeto bloqueado: Metadata/AudioFile/{af1}.xml"},
      {"target event file outside the target",
       [](Pair& p) { p.target.inventory.events.at("Sfx/Shot").file = "../shot.xml"; },
       "Caminho fora do projeto bloqueado: ../shot.xml"},
      {"target event folder through a link",
       [](Pair& p) {
         // Both target event files would land outside, and the error names {tother} because its
         // path sorts before {tshot}.
         fs::create_directories(p.dir / "elsewhere-events");
         fs::remove_all(p.target.root / "Metadata/Event");
         fs::create_directory_symlink(p.dir / "elsewhere-events", p.target.root / "Metadata/Event");
       },
       "Caminho fora do projeto bloqueado: Metadata/Event/{tother}.xml"},
      {"donor event folder through a link",
       [](Pair& p) {
         // The folder is moved rather than emptied, so the event files can still be read through
         // the link. The refusal must come from where they are and not from a failed read.
         fs::rename(p.donor.root / "Metadata/Event", p.dir / "elsewhere-donor-events");
         fs::create_directory_symlink(p.dir / "elsewhere-donor-events",
                                      p.donor.root / "Metadata/Event");
       },
       "Caminho fora do projeto bloqueado: Metadata/Event/{other}.xml"},
      {"changed audio file's asset outside the donor",
       [&](Pair& p) {
         dated(p);
         // The path comes from the list of user changes and not from an event, so this entry needs
         // the same check as an event's own assets.
         p.donor.inventory.userChanges->audioFiles = {
             ChangedAudioFile{"{af1}", "../../x.wav", true}};
       },
       "Caminho fora do projeto bloqueado: Assets/../../x.wav", "changes"},
      {"changed AudioTable file outside the donor",
       [&](Pair& p) {
         dated(p);
         // Unlike an asset path, the table file's path is taken from the project root, so a single
         // step up already leaves the donor.
         p.donor.inventory.userChanges->tableFiles = {
             ChangedTableFile{"k", "../k.wav", "Assets/VO", "Voice", "{bv}"}};
       },
       "Caminho fora do projeto bloqueado: ../k.wav", "changes"},
      {"created event's file outside the donor",
       [&](Pair& p) {
         dated(p);
         // This event has no counterpart in the target, so its file is reached as a created event
         // and not as a replacement.
         EventRecord& created = p.donor.event("New/Created", "{created}");
         created.file = "../created.xml";
         created.changedSinceBaseline = true;
       },
       "Caminho fora do projeto bloqueado: ../created.xml"},
  };
  for (const auto& c : cases) {
    // A new pair for each case, since the arrange step damages the records or the folders on disk.
    Pair pair;
    add_sound_events(pair);
    c.arrange(pair);
    auto plan = plan_of(pair, c.scope);
    ASSERT_FALSE(plan.has_value()) << c.name;
    EXPECT_EQ(plan.error(), c.error) << c.name;
  }
}

TEST(BuildMigrationPlan, IdenticalDestinationsAreDropped) {
  Pair pair;
  add_sound_events(pair);
  // Same bytes: dropped. Same size, one byte different: kept. The donor event file equal to the
  // target's: the transplant changes nothing, dropped.
  pair.target.write("Assets/sfx/shot.wav", "RIFF-shot");
  // Three bytes, like the donor's pdc, so the sizes agree and only a comparison of the contents
  // can tell them apart.
  pair.target.write(".cache/{pdc1}.pdc", "pdX");
  const std::string same =
      tolvaric::testing::read_file(pair.donor.root / "Metadata/Event/{shot}.xml");
  EventRecord& target_shot = pair.target.inventory.events.at("Sfx/Shot");
  // Taking over the donor's id, name and file makes the target's event the one already migrated,
  // and moves its destination to {shot}.xml.
  target_shot.id = "{shot}";
  target_shot.name = "Sfx/Shot";
  target_shot.folderId = "{folder}";
  target_shot.banks = {"{bank}"};
  target_shot.file = "Metadata/Event/{shot}.xml";
  // The target already holds what the apply would write: the donor text rewritten for it.
  pair.target.write(target_shot.file,
                    transplant_event_xml(same, same, target_shot, TransplantOptions{}));
  auto plan = plan_of(pair);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  EXPECT_EQ(destinations(*plan), (Texts{".cache/{pdc1}.pdc", "Metadata/AudioFile/{af1}.xml",
                                        "Metadata/Event/{tother}.xml"}));
  // The two are the asset and the event file of Sfx/Shot. Five candidates less two leaves the
  // three above.
  EXPECT_EQ(plan->summary.skippedUnchanged, 2u);
  EXPECT_EQ(plan->summary.operations, 3u);
  // Numbering happens after the drop, so the first operation kept is op-1 even though earlier
  // candidates are gone.
  EXPECT_EQ(plan->operations.front().id, "op-1");
}

// Many events, more operations than the comparison's progress step, each event bringing its own
// AudioFile and asset. The target holds every AudioFile as is; of the assets, one
// in three is there with the same bytes, one in three with the same size and a byte changed, and
// the rest are missing.
constexpr int MANY_EVENTS = 700;

void add_many_sound_events(Pair& pair) {
  pair.target.object("Group", "MixerGroup", "{bus}");
  for (int i = 0; i < MANY_EVENTS; ++i) {
    const std::string n = std::to_string(i);
    const std::string path = "Many/e" + n;
    const std::string id = "{m" + n + "}";
    const std::string audio = "{maf" + n + "}";
    const std::string asset = "many/e" + n + ".wav";
    pair.target.event(path, "{t" + id.substr(1), event_xml("{t}", "x", "{bus}"));
    EventRecord& donor = pair.donor.event(
        path, id,
        event_xml(id, path, "{bus}", {{"SingleSound", id + "-ss", {{"audioFile", audio}}}}));
    donor.classCounts["SingleSound"] = 1;
    donor.directAudioRefs = {audio};
    donor.directAudioAssets = {DirectAudioAsset{true, asset, audio}};
    donor.directAudioRefHealth["metadata_and_asset_file"] = 1;
    const std::string metadata = "Metadata/AudioFile/" + audio + ".xml";
    const std::string bytes = "RIFF-" + n + "-sound";
    pair.donor.write(metadata, object_file_xml("AudioFile", audio));
    pair.target.write(metadata, object_file_xml("AudioFile", audio));
    pair.donor.write("Assets/" + asset, bytes);
    if (i % 3 == 0) pair.target.write("Assets/" + asset, bytes);
    // Only the last byte differs: RIFF-1-sound becomes RIFF-1-sounX. Equal sizes force the
    // comparison to read to the end.
    if (i % 3 == 1) pair.target.write("Assets/" + asset, bytes.substr(0, bytes.size() - 1) + "X");
  }
}

// The plan of every event in the default scope, with its progress records kept in order.
std::expected<MigrationPlan, std::string> plan_recording_progress(const Pair& pair,
                                                                  std::vector<Progress>& records) {
  // The callback may be called from more than one thread, so appending to the shared vector needs
  // the lock.
  std::mutex lock;
  const CancelFlag cancel{false};
  return build_migration_plan(
      pair.target.inventory, pair.donor.inventory, std::nullopt, std::nullopt,
      [&](Progress p) {
        std::lock_guard guard(lock);
        records.push_back(std::move(p));
      },
      cancel);
}

// What an analysis records of a file it read whole well after its last change, had it read `bytes`.
FileReadFacts facts_as_read(const fs::path& path, const std::string& bytes) {
  // The bytes are a parameter apart from the path, so a record can claim contents that the file
  // does not have. A failed stat marks the test as failed and leaves this struct zeroed.
  struct stat seen {};
  EXPECT_EQ(::stat(path.c_str(), &seen), 0) << path;
  // The seconds are widened before the multiplication so that the nanosecond value cannot overflow
  // a narrower time type.
  const std::int64_t changed =
      static_cast<std::int64_t>(seen.st_ctim.tv_sec) * 1'000'000'000 + seen.st_ctim.tv_nsec;
  // The read is placed one nanosecond past the settling period after the last change. If no facts
  // are given, empty ones are recorded.
  return facts_of_read(seen, bytes, changed + SETTLED_CHANGE_NS + 1).value_or(FileReadFacts{});
}

// The plan's check takes what the analyses read of the AudioFile files, and reads again the one
// that changed since: e1's target file, rewritten to other bytes of its size under its old time,
// is replaced; e2's, whose donor record says it held other bytes while it still stands as read,
// is replaced too, because the record is believed; every other AudioFile is dropped.
TEST(BuildMigrationPlan, TheCheckTakesWhatTheAnalysesReadAndReadsAgainWhatChanged) {
  Pair pair;
  add_many_sound_events(pair);
  for (int i = 0; i < MANY_EVENTS; ++i) {
    const std::string audio = "Metadata/AudioFile/{maf" + std::to_string(i) + "}.xml";
    const std::string bytes = tolvaric::testing::read_file(pair.donor.root / audio);
    std::string donor_read = bytes;
    // Same length, other last byte. The donor file itself is left alone, so a plan that read it
    // again would find it equal to the target and drop it.
    if (i == 2) donor_read.back() = '#';
    pair.donor.inventory.filesRead.add(audio, facts_as_read(pair.donor.root / audio, donor_read));
    pair.target.inventory.filesRead.add(audio, facts_as_read(pair.target.root / audio, bytes));
  }
  // Both lists are closed after their last entry, before the planner uses them.
  pair.donor.inventory.filesRead.finish();
  pair.target.inventory.filesRead.finish();
  // The rewrite must come after the facts are recorded, so that they describe the earlier contents
  // of this file.
  const fs::path changed = pair.target.root / "Metadata/AudioFile/{maf1}.xml";
  std::string bytes = tolvaric::testing::read_file(changed);
  bytes.back() = '#';
  struct stat before {};
  ASSERT_EQ(::stat(changed.c_str(), &before), 0);
  tolvaric::testing::write_file(changed, bytes);
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  // Size and modification time now match the record again. The status change time cannot be set
  // this way, so it still shows that the file was written.
  ASSERT_EQ(::utimensat(AT_FDCWD, changed.c_str(), times, 0), 0);

  auto plan = plan_of(pair);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  Texts audio_files;
  for (const auto& op : plan->operations) {
    if (op.destinationRelativePath.starts_with("Metadata/AudioFile/")) {
      audio_files.push_back(op.destinationRelativePath);
    }
  }
  std::sort(audio_files.begin(), audio_files.end());
  EXPECT_EQ(audio_files, (Texts{"Metadata/AudioFile/{maf1}.xml", "Metadata/AudioFile/{maf2}.xml"}));
}

TEST(BuildMigrationPlan, CopiesOfManyEventsKeepOnlyWhatChanges) {
  Pair pair;
  add_many_sound_events(pair);
  std::vector<Progress> records;
  auto plan = plan_recording_progress(pair, records);
  ASSERT_TRUE(plan.has_value()) << plan.error();
  Texts assets;
  std::size_t event_files = 0;
  for (const auto& op : plan->operations) {
    EXPECT_FALSE(op.destinationRelativePath.starts_with("Metadata/AudioFile/"))
        << op.destinationRelativePath;
    if (op.destinationRelativePath.starts_with("Assets/")) {
      assets.push_back(op.destinationRelativePath);
    }
    if (op.operationKind == OperationKind::EventXml) ++event_files;
  }
  Texts expected_assets;
  std::uint64_t unchanged = 0;
  // With 700 events, 234 have i % 3 equal to 0. That makes 700 + 234 = 934 unchanged files and
  // leaves 466 assets and 700 event files, 1166 operations in all.
  for (int i = 0; i < MANY_EVENTS; ++i) {
    unchanged += 1;  // its AudioFile
    if (i % 3 == 0) unchanged += 1;
    if (i % 3 != 0) expected_assets.push_back("Assets/many/e" + std::to_string(i) + ".wav");
  }
  std::sort(assets.begin(), assets.end());
  std::sort(expected_assets.begin(), expected_assets.end());
  EXPECT_EQ(assets, expected_assets);
  EXPECT_EQ(event_files, static_cast<std::size_t>(MANY_EVENTS));
  EXPECT_EQ(plan->summary.skippedUnchanged, unchanged);
  EXPECT_EQ(plan->summary.operations, plan->operations.size());
  for (std::size_t i = 0; i < plan->operations.size(); ++i) {
    EXPECT_EQ(plan->operations[i].id, "op-" + std::to_string(i + 1));
  }

  // The comparison stage still counts every operation, from 0 to all of them.
  std::vector<std::uint64_t> compared;
  for (const Progress& p : records) {
    if (p.stageKey == "plan-compare") compared.push_back(p.current.value_or(0));
  }
  // Dropped candidates count as compared too: 934 + 1166 = 2100.
  const std::uint64_t total = unchanged + plan->operations.size();
  ASSERT_FALSE(compared.empty());
  EXPECT_EQ(compared.front(), 0u);
  // The highest value is looked up instead of the last one, so the test does not rely on records
  // arriving in counting order.
  EXPECT_EQ(*std::max_element(compared.begin(), compared.end()), total);
  // Only multiples of 250 and the total may be reported. As 2100 is not a multiple of 250, the
  // total needs a record of its own, and the count below allows just one.
  for (std::uint64_t current : compared) {
    EXPECT_TRUE(current % 250 == 0 || current == total) << current;
  }
  EXPECT_EQ(std::count(compared.begin(), compared.end(), total), 1);
}

TEST(BuildMigrationPlan, SameInputsGiveTheSamePlan) {
  Pair pair;
  add_sound_events(pair);
  for (int i = 0; i < 30; ++i) {
    const std::string path = "Many/e" + std::to_string(i);
    const std::string id = "{m" + std::to_string(i) + "}";
    // Target and donor share the event id here, unlike in the sound pair.
    pair.target.event(path, id, event_xml(id, "t", "{bus}"));
    // The remainders by 3, 4 and 5 mix a missing bus, the two relationship names and an id that
    // neither project defines, so that the 30 events take different combinations of these through
    // the planner.
    EventRecord& donor = pair.donor.event(
        path, id,
        event_xml(
            id, "d", i % 3 ? "{bus}" : "{gone-bus}",
            {{"C", id + "c", {{i % 4 ? "parameter" : "effect", i % 5 ? "{param}" : "{nope}"}}}}));
    donor.changedSinceBaseline = true;
  }
  auto first = plan_of(pair);
  ASSERT_TRUE(first.has_value()) << first.error();
  Json expected = plan_reply_json(*first);
  // The id and the creation time follow the clock, so they are the two fields allowed to differ
  // between runs.
  expected.erase("id");
  expected.erase("createdAt");
  for (int run = 0; run < 5; ++run) {
    auto again = plan_of(pair);
    ASSERT_TRUE(again.has_value());
    Json json = plan_reply_json(*again);
    json.erase("id");
    json.erase("createdAt");
    EXPECT_EQ(json, expected);
    EXPECT_EQ(again->nestedObjectIds, first->nestedObjectIds);
  }
}

TEST(BuildMigrationPlan, ACancelRequestEndsEveryStage) {
  struct Case {
    const char* name;
    std::optional<std::string> scope;
    // Sets the flag when this record arrives.
    std::function<bool(const Progress&)> trigger;
  };
  const Case cases[] = {
      {"before the target's ids are read", std::nullopt,
       [](const Progress& p) { return p.stageKey == "plan-references" && p.current == 0; }},
      {"after the reference check", std::nullopt,
       [](const Progress& p) {
         // The test against 0 keeps an opening record of 0 out of 0 from counting as the end of
         // the stage.
         return p.stageKey == "plan-references" && p.current == p.total && p.current != 0;
       }},
      {"in the identical-destination check", std::nullopt,
       [](const Progress& p) { return p.stageKey == "plan-compare"; }},
      {"in the AudioTable key stage", "audio_table",
       [](const Progress& p) { return p.stageKey == "plan-references"; }},
  };
  for (const auto& c : cases) {
    Pair pair;
    add_sound_events(pair);
    for (const char* path : {"Sfx/Shot", "Sfx/Other"}) {
      // The AudioTable scope works from keys, so the target events need a programmer sound with a
      // name to look up.
      EventRecord& target_event = pair.target.inventory.events.at(path);
      target_event.classCounts["ProgrammerSound"] = 1;
      target_event.programmerNames = {"hello"};
    }
    CancelFlag cancel{false};
    ProgressCallback progress = [&](Progress p) {
      // The flag is raised from inside the callback, while the planner is running, so the planner
      // has to notice it at a later check of its own.
      if (c.trigger(p)) cancel = true;
    };
    auto plan = build_migration_plan(pair.target.inventory, pair.donor.inventory, std::nullopt,
                                     c.scope, progress, cancel);
    ASSERT_FALSE(plan.has_value()) << c.name;
    // A cancelled run returns this error and no partial plan.
    EXPECT_EQ(plan.error(), "FMOD_CANCELLED") << c.name;
  }
}

TEST(BuildMigrationPlan, ProgressReportsBothStages) {
  Pair pair;
  add_sound_events(pair);
  std::vector<Progress> records;
  auto plan = plan_recording_progress(pair, records);
  ASSERT_TRUE(plan.has_value());
  // Two records for each stage, its start and its end: 2 events and 5 operations are too few to
  // reach a step of 250 in between.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].stageKey, "plan-references");
  EXPECT_EQ(records[0].current, 0u);
  EXPECT_EQ(records[0].total, 2u);
  EXPECT_EQ(records[1].current, 2u);
  EXPECT_EQ(records[1].percent, 100u);
  // The first of two stages is complete, so the stage stands at 100 and the whole at 50.
  EXPECT_EQ(records[1].overallPercent, 50u);
  EXPECT_EQ(records[2].stageKey, "plan-compare");
  EXPECT_EQ(records[2].phase, "Comparando com o projeto novo");
  // The second stage counts candidate operations and not events, which is why its total is 5 after
  // a total of 2.
  EXPECT_EQ(records[2].total, 5u);
  EXPECT_EQ(records[3].current, 5u);
  EXPECT_EQ(records[3].overallPercent, 100u);
  for (const Progress& p : records) {
    EXPECT_EQ(p.workflow, "plan");
    EXPECT_EQ(p.label, "plan");
    EXPECT_EQ(p.stageCount, 2u);
  }
}

}  // namespace
}  // namespace tolvaric::fmod
