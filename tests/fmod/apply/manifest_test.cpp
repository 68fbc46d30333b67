/*
 * Pins down the JSON that an apply's manifest and result are written as, and what the reader takes
 * back out of a manifest. The writer tests share sample_manifest, which gives one value in a copy
 * or a direct form, and compare key order through manifest_keys_of. The reader tests write a file
 * into a TempDir first, because read_manifest_event_guids takes a path, and check both the GUIDs
 * it returns and the errors it gives. The last test joins the two halves by feeding the writer's
 * text to the reader.
 */
#include "fmod/apply/manifest.h"
#include "support/json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/test_support.h"

namespace tolvaric::fmod {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using tolvaric::testing::TempDir;
using tolvaric::testing::write_file;

// Returns the keys in the order Json iterates them, so comparing the vectors checks order as well
// as presence. The expected lists are not alphabetical (schemaVersion comes before createdAt), so
// a Json type that sorts its keys would fail these tests.
std::vector<std::string> manifest_keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items())
    keys.push_back(key);
  return keys;
}

// The direct form differs in three ways: the mode, a backup root, and a second copied file that
// has a backup. Tests index copiedFiles by position, so the record without a backup must stay
// first.
MigrationManifest sample_manifest(bool direct) {
  MigrationManifest manifest;
  manifest.createdAt = "2025-03-07T14:05:09.456Z";
  manifest.appliedProjectPath = "/out/kwelb-fmod-migration-2025-03-07T14-05-09-123Z";
  manifest.applyMode = direct ? ApplyMode::Direct : ApplyMode::Copy;
  if (direct)
    manifest.backupRootPath = "/new/kwelb-fmod-migration-backups/2025-03-07T14-05-09-123Z";
  // The members are, in order, backup path, destination, operation id and source; nullopt means
  // that nothing was backed up.
  manifest.copiedFiles.push_back(
      {std::nullopt, "Metadata/Event/{A}.xml", "op-1", "Metadata/Event/{A}.xml"});
  if (direct) {
    manifest.copiedFiles.push_back({"Assets/a.wav", "Assets/a.wav", "op-2", "Assets/a.wav"});
  }
  manifest.targetProjectPath = "/new";
  // The backslashes are here to exercise JSON escaping, which the pretty-text test checks.
  manifest.donorProjectPath = "C:\\mods\\old";
  manifest.plan.id = "fmod-plan-2025-03-07T14-00-00-000Z";
  manifest.reusedAnalysis = true;
  manifest.validation.transplantedEventCount = 1;
  return manifest;
}

TEST(ManifestWriter, KeysInOrderAndBackupRootOnlyInDirectMode) {
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct" : "copy");
    const auto text = write_manifest_json(sample_manifest(direct));
    ASSERT_TRUE(text.has_value()) << text.error();
    const Json json = Json::parse(*text);
    std::vector<std::string> expected = {"schemaVersion", "createdAt", "appliedProjectPath",
                                         "applyMode"};
    // The key belongs between applyMode and copiedFiles, hence the list built in two steps: 10
    // keys in copy mode, 11 in direct mode.
    if (direct) expected.emplace_back("backupRootPath");
    for (const char* key : {"copiedFiles", "targetProjectPath", "donorProjectPath", "plan",
                            "reusedAnalysis", "validation"})
      expected.emplace_back(key);
    EXPECT_EQ(manifest_keys_of(json), expected);
    EXPECT_EQ(json["schemaVersion"], 1);
    EXPECT_EQ(manifest_keys_of(json["plan"]),
              (std::vector<std::string>{"id", "skippedSamples", "summary", "leftBehind"}));
    // Empty lists must be written as [] and not dropped.
    EXPECT_EQ(json["plan"]["skippedSamples"], Json::array());
    EXPECT_EQ(json["plan"]["leftBehind"], Json::array());
    // The sizes catch a field added to or removed from either object; the 17 validation keys are
    // spelled out in ValidationKeysInDeclarationOrder.
    EXPECT_EQ(json["plan"]["summary"].size(), 28u);
    EXPECT_EQ(json["validation"].size(), 17u);
  }
}

// A missing backup path removes the key altogether instead of writing null: record 0 has three
// keys, record 1 has four.
TEST(ManifestWriter, CopiedFileRecordHasBackupKeyOnlyWhenBackedUp) {
  const Json json = Json::parse(*write_manifest_json(sample_manifest(true)));
  EXPECT_EQ(
      manifest_keys_of(json["copiedFiles"][0]),
      (std::vector<std::string>{"destinationRelativePath", "operationId", "sourceRelativePath"}));
  EXPECT_EQ(manifest_keys_of(json["copiedFiles"][1]),
            (std::vector<std::string>{"backupRelativePath", "destinationRelativePath",
                                      "operationId", "sourceRelativePath"}));
  EXPECT_EQ(json["copiedFiles"][1]["backupRelativePath"], "Assets/a.wav");
}

TEST(ManifestWriter, PrettyTextWithTwoSpaceIndentAndNoFinalNewline) {
  MigrationManifest manifest = sample_manifest(false);
  // With no records the array has to stay on one line as [], which the check below relies on.
  manifest.copiedFiles.clear();
  const std::string text = *write_manifest_json(manifest);
  EXPECT_THAT(text, StartsWith("{\n  \"schemaVersion\": 1,\n  \"createdAt\": "
                               "\"2025-03-07T14:05:09.456Z\",\n"));
  EXPECT_THAT(text, HasSubstr("\n  \"copiedFiles\": [],\n"));
  EXPECT_THAT(text, HasSubstr("\n  \"plan\": {\n    \"id\": \"fmod-plan-"));
  EXPECT_THAT(text, HasSubstr("\"donorProjectPath\": \"C:\\\\mods\\\\old\""));
  // Covers the end of the text: the last validation keys at four spaces, then the closing braces
  // of validation and of the whole object.
  EXPECT_THAT(
      text, HasSubstr("\n    \"verifiedOutputFiles\": 0,\n    \"malformedMetadataFiles\": [],\n    "
                      "\"danglingReferences\": [],\n    \"missingAssetFiles\": []\n  }\n}"));
  EXPECT_NE(text.back(), '\n');
}

TEST(ApplyResultJson, KeysInOrderAndBackupRootOnlyWhenPresent) {
  ApplyResult result;
  result.appliedProjectPath = "/out/copy";
  result.applyMode = ApplyMode::Copy;
  result.manifestPath = "/out/copy/kwelb-fmod-migration-manifest.json";
  PlanOperation operation;
  operation.id = "op-1";
  operation.operationKind = OperationKind::EventXml;
  // An explicit false must still reach the JSON, since the key's absence would be a different
  // answer from false.
  operation.eventXmlPatch = false;
  result.operationSamples.push_back(operation);
  result.leftBehind.push_back(
      {"Event", "e", "Metadata/Event/{E}.xml", LeftBehindReason::NeedsMissing, {}, false});
  Json json = apply_result_json(result);
  EXPECT_EQ(
      manifest_keys_of(json),
      (std::vector<std::string>{"appliedProjectPath", "applyMode", "manifestPath",
                                "operationSamples", "planSummary", "validation", "leftBehind"}));
  EXPECT_EQ(json["operationSamples"][0]["eventXmlPatch"], false);
  EXPECT_FALSE(json["leftBehind"][0].contains("detail"));

  // The same result is reused, so only the mode and the backup root can account for the new third
  // key.
  result.applyMode = ApplyMode::Direct;
  result.backupRootPath = "/new/kwelb-fmod-migration-backups/stamp";
  json = apply_result_json(result);
  EXPECT_EQ(manifest_keys_of(json)[2], "backupRootPath");
  EXPECT_EQ(json["backupRootPath"], "/new/kwelb-fmod-migration-backups/stamp");
}

TEST(ApplyResultJson, ValidationKeysInDeclarationOrder) {
  MigrationValidation validation;
  validation.missingEventPaths = {"a/b"};
  validation.eventSurfaceUnchanged = false;
  validation.verifiedOutputFiles = 7;
  validation.malformedMetadataFiles = {"Metadata/Event/{e}.xml"};
  // The three values come out under file, relationship and id, in that order.
  validation.danglingReferences = {{"Metadata/AudioFile/{a}.xml", "masterAssetFolder", "{m}"}};
  validation.missingAssetFiles = {"Assets/sfx/a.wav"};
  const Json json = migration_validation_json(validation);
  EXPECT_EQ(manifest_keys_of(json),
            (std::vector<std::string>{
                "addedEventPaths", "addedUserEventPaths", "eventSurfaceUnchanged",
                "missingEventPaths", "outputEventCount", "targetEventCount",
                "transplantedEventsWithMissingReferences", "identicalFilesSkipped",
                "transplantedEventCount", "transplantedEventsDifferentFromDonorSound",
                "transplantedEventsDifferentFromExpectedXml", "transplantedEventsExactMatch",
                "transplantedEventsMatchingDonorSound", "verifiedOutputFiles",
                "malformedMetadataFiles", "danglingReferences", "missingAssetFiles"}));
  EXPECT_EQ(json["missingEventPaths"], Json::array({"a/b"}));
  EXPECT_EQ(json["eventSurfaceUnchanged"], false);
  EXPECT_EQ(json["verifiedOutputFiles"], 7);
  EXPECT_EQ(json["malformedMetadataFiles"], Json::array({"Metadata/Event/{e}.xml"}));
  EXPECT_EQ(json["danglingReferences"],
            Json::parse(R"([{"file":"Metadata/AudioFile/{a}.xml","relationship":)"
                        R"("masterAssetFolder","id":"{m}"}])"));
  EXPECT_EQ(json["missingAssetFiles"], Json::array({"Assets/sfx/a.wav"}));
}

// The stamp is ignored in copy mode. In direct mode it becomes a suffix, so applies with different
// stamps get different manifest names.
TEST(ManifestFileName, CopyModeFixedDirectModeStamped) {
  EXPECT_EQ(manifest_file_name(false, "2025-03-07T14-05-09-123Z"),
            "kwelb-fmod-migration-manifest.json");
  EXPECT_EQ(manifest_file_name(true, "2025-03-07T14-05-09-123Z"),
            "kwelb-fmod-migration-manifest-2025-03-07T14-05-09-123Z.json");
}

// Entries are plain Json values, not records, so a test can also put strings, numbers or null into
// the list.
Json manifest_with_destinations(const std::vector<Json>& entries) {
  Json json = Json::object();
  json["schemaVersion"] = 1;
  json["copiedFiles"] = entries;
  return json;
}

// Folder names and extension match in any letter case, while the GUID comes back with its braces
// and its own case: metadata/event/{A1B2}.XML gives {A1B2}. The whole path must match, with
// forward slashes, no subfolder, nothing before or after, and at least one character between the
// braces.
TEST(ManifestReader, MatchesOnlyEventFilesDirectlyInTheEventFolder) {
  struct Case {
    const char* destination;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"Metadata/Event/{A1B2}.xml", {"{A1B2}"}},
      {"metadata/event/{A1B2}.XML", {"{A1B2}"}},
      {"Metadata/Event/{a1b2-C3}.xml", {"{a1b2-C3}"}},
      {"Metadata\\Event\\{A1B2}.xml", {}},
      {"Metadata/Event/sub/{A1B2}.xml", {}},
      {"Metadata/Event/A1B2.xml", {}},
      {"Metadata/AudioFile/{A1B2}.xml", {}},
      {"Metadata/Event/{A1B2}.xml.bak", {}},
      {"x/Metadata/Event/{A1B2}.xml", {}},
      {"Metadata/Event/{}.xml", {}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination);
    Json entry = Json::object();
    entry["destinationRelativePath"] = c.destination;
    write_file(dir / "m.json", manifest_with_destinations({entry}).dump(2));
    const auto guids = read_manifest_event_guids(dir / "m.json");
    ASSERT_TRUE(guids.has_value()) << guids.error();
    EXPECT_EQ(*guids, c.expected);
  }
}

// Of the seven entries only three are objects with a string destination, giving {B}, {A}, {B}.
// Repeats are kept, so a caller that needs distinct GUIDs must remove them itself. A bare string
// is skipped even when it looks like a matching path.
TEST(ManifestReader, KeepsOrderAndRepeatsAndSkipsUnusableEntries) {
  TempDir dir;
  const Json entries = Json::parse(R"([
    {"destinationRelativePath": "Metadata/Event/{B}.xml", "operationId": "op-2"},
    "Metadata/Event/{X}.xml",
    {"destinationRelativePath": 5},
    {"sourceRelativePath": "Metadata/Event/{Y}.xml"},
    null,
    {"destinationRelativePath": "Metadata/Event/{A}.xml"},
    {"destinationRelativePath": "Metadata/Event/{B}.xml"}
  ])");
  write_file(dir / "m.json", manifest_with_destinations(entries.get<std::vector<Json>>()).dump());
  EXPECT_THAT(*read_manifest_event_guids(dir / "m.json"), ElementsAre("{B}", "{A}", "{B}"));
}

// Valid JSON of the wrong shape, even a root that is no object, counts as success with no GUIDs;
// only unreadable or unparsable files are errors.
TEST(ManifestReader, UnusableCopiedFilesGiveAnEmptyList) {
  TempDir dir;
  for (const char* text : {R"({"copiedFiles": {"a": 1}})", R"({"copiedFiles": "x"})",
                           R"({"copiedFiles": null})", R"({})", "[]", " 5 ", R"("text")"}) {
    SCOPED_TRACE(text);
    write_file(dir / "m.json", text);
    const auto guids = read_manifest_event_guids(dir / "m.json");
    ASSERT_TRUE(guids.has_value()) << guids.error();
    EXPECT_THAT(*guids, IsEmpty());
  }
}

TEST(ManifestReader, ReadAndParseErrors) {
  TempDir dir;
  const auto missing = read_manifest_event_guids(dir / "absent.json");
  ASSERT_FALSE(missing.has_value());
  EXPECT_THAT(missing.error(), StartsWith((dir / "absent.json").string() + ": "));

  // E9 would start a three-byte UTF-8 sequence, but a quote follows it, so the text is not valid
  // UTF-8.
  write_file(dir / "latin1.json", "{\"copiedFiles\": [\"\xe9\"]}");
  const auto not_utf8 = read_manifest_event_guids(dir / "latin1.json");
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_THAT(not_utf8.error(), StartsWith((dir / "latin1.json").string() + ": "));

  // In turn: input cut short, text after a complete value, an empty file, and single quotes. An
  // empty file is thus an error, whereas {} is an empty list.
  for (const char* text : {"{\"copiedFiles\": [", "{} x", "", "{'a': 1}"}) {
    SCOPED_TRACE(text);
    write_file(dir / "bad.json", text);
    const auto bad = read_manifest_event_guids(dir / "bad.json");
    ASSERT_FALSE(bad.has_value());
    EXPECT_THAT(bad.error(), HasSubstr("parse error"));
  }
}

TEST(ManifestReader, ReadsBackWhatTheWriterWrote) {
  TempDir dir;
  MigrationManifest manifest = sample_manifest(true);
  // The source "x" differs from the destination, so finding {C} shows that the destination is what
  // gets read. The sample's Assets/a.wav record is filtered out between the two events.
  manifest.copiedFiles.push_back({std::nullopt, "Metadata/Event/{C}.xml", "op-3", "x"});
  write_file(dir / "m.json", *write_manifest_json(manifest));
  EXPECT_THAT(*read_manifest_event_guids(dir / "m.json"), ElementsAre("{A}", "{C}"));
}

}  // namespace
}  // namespace tolvaric::fmod
