#pragma once
// The records of a migration plan (operations, skipped items, left-behind items, summary, plan)
// and their JSON forms: the compact reply sent to the page and the pretty manifest form share keys.

#include "fmod/plan_records/migration_scope.h"
#include "fmod/plan_records/selection_mode.h"
#include "support/json_fwd.h"
#include "support/json_text.h"

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// What an operation does with its file. The declaration order is the order in which the apply
// writes them (event files first, AudioTable audio last).
enum class OperationKind {
  EventXml,           // "event_xml": the donor's event file, rewritten for the target
  UserObject,         // "user_object"
  AudiofileMetadata,  // "audiofile_metadata"
  CachePdc,           // "cache_pdc"
  DirectAsset,        // "direct_asset"
  AudioTableFile,     // "audio_table_file"
};

// Where in the donor project an operation's source was found.
enum class SourceKind {
  DonorEventXml,                 // "donor_event_xml"
  DonorAudiofileMetadata,        // "donor_audiofile_metadata"
  DonorDirectAsset,              // "donor_direct_asset"
  DonorCachePdc,                 // "donor_cache_pdc"
  DonorUserObject,               // "donor_user_object"
  DonorBaseObject,               // "donor_base_object"
  DonorNestedEvent,              // "donor_nested_event"
  DonorReplacingObject,          // "donor_replacing_object"
  DonorAudioTableSameSource,     // "donor_audio_table_same_source"
  DonorAudioTableUniqueKey,      // "donor_audio_table_unique_key"
  DonorAssetSameSourceBasename,  // "donor_asset_same_source_basename"
  DonorAudioTableChanged,        // "donor_audio_table_changed"
};

// Why a skipped item is skipped.
enum class SkipCode {
  DestinationConflict,     // "destination_conflict"
  DonorSourceAmbiguous,    // "donor_source_ambiguous"
  DonorSourceMissing,      // "donor_source_missing"
  TargetKeyMissing,        // "target_key_missing_from_audio_table"
  DonorDirectIncomplete,   // "donor_direct_incomplete"
  EventReferencesMissing,  // "event_references_missing"
  AutomationLeftOut,       // "automation_left_out"
  // The donor's event file is not well-formed XML (cut short, damaged): carrying it over would
  // break the project.
  EventTransplantUnsafe,  // "event_transplant_unsafe"
};

// Why a piece of the user's work is left behind.
enum class LeftBehindReason {
  NeedsMissing,       // "needs_missing": it points at objects the migrated project lacks
  KeptRouting,        // "kept_routing": the event keeps the new project's routing
  WithoutAutomation,  // "without_automation": migrated without automation the preset lost
  Moved,              // "moved": the event's path differs between the projects
  KeptNew,            // "kept_new": the new project's version of the object stays
  NotWritten,         // "not_written": an object of a kind the plan never writes
  OtherFormat,        // "other_format": the table's file has another audio format
  NoTable,            // "no_table": no AudioTable of the target takes the key
};

// The exact texts of the JSON forms, and their strict readings (none for any other text).
std::string_view to_text(OperationKind kind);
std::string_view to_text(SourceKind kind);
std::string_view to_text(SkipCode code);
std::string_view to_text(LeftBehindReason reason);
std::optional<OperationKind> parse_operation_kind(std::string_view text);
std::optional<SourceKind> parse_source_kind(std::string_view text);
std::optional<SkipCode> parse_skip_code(std::string_view text);
std::optional<LeftBehindReason> parse_left_behind_reason(std::string_view text);

// The texts, for test messages and logs.
std::ostream& operator<<(std::ostream& out, OperationKind kind);
std::ostream& operator<<(std::ostream& out, SourceKind kind);
std::ostream& operator<<(std::ostream& out, SkipCode code);
std::ostream& operator<<(std::ostream& out, LeftBehindReason reason);

// One file to copy (or, for OperationKind::EventXml, to rewrite) from the donor project into the
// target.
struct PlanOperation {
  std::string id;  // "op-N" once the plan is finished, empty before
  bool destinationExists = false;
  std::string destinationRelativePath;
  std::uint64_t destinationSize = 0;
  std::optional<bool> eventXmlPatch;
  std::vector<std::string> eventPaths;
  OperationKind operationKind = OperationKind::DirectAsset;
  std::optional<std::string> programmerKey;
  std::optional<std::string> reason;
  SourceKind sourceKind = SourceKind::DonorDirectAsset;
  std::string sourceRelativePath;
  std::uint64_t sourceSize = 0;
  std::optional<std::string> targetAudioTableId;
  std::optional<std::string> targetBank;
  std::optional<std::string> targetBankId;
  std::optional<std::string> targetSourceDirectory;

  bool operator==(const PlanOperation&) const = default;
};

// One thing the plan does not do, or does only in part.
struct SkippedItem {
  SkipCode code = SkipCode::DestinationConflict;
  std::string eventPath;
  std::optional<std::string> programmerKey;
  std::string reason;
  std::optional<std::string> targetSourceDirectory;

  bool operator==(const SkippedItem&) const = default;
};

// One piece of the user's work that the migrated project will not carry as the user made it.
struct LeftBehindItem {
  std::string kind;  // the object's metadata folder: "Event", "AudioTable", "Bus", ...
  std::string name;
  std::string relativePath;
  LeftBehindReason reason = LeftBehindReason::NeedsMissing;
  std::vector<std::string> detail;
  bool canReplace = false;

  bool operator==(const LeftBehindItem&) const = default;
};

struct PlanSummary {
  std::uint64_t bytesToCopy = 0;
  std::uint64_t cachePdcOperations = 0;
  std::uint64_t destinationConflicts = 0;
  std::uint64_t directAssetOperations = 0;
  bool eventSelectionActive = false;
  SelectionMode eventSelectionMode = SelectionMode::All;
  std::uint64_t eventXmlOperations = 0;
  std::uint64_t eventsConsidered = 0;
  std::uint64_t filesToReplace = 0;
  std::uint64_t metadataOperations = 0;
  bool onlyChanges = false;
  std::uint64_t operations = 0;
  std::uint64_t programmerKeys = 0;
  MigrationScope scope = MigrationScope::Aggressive;
  std::uint64_t skippedAmbiguousSource = 0;
  std::uint64_t skippedDonorDirectIncomplete = 0;
  std::uint64_t skippedEventReferencesMissing = 0;
  std::uint64_t skippedEventTransplantUnsafe = 0;
  std::uint64_t skippedMissingDonorSource = 0;
  std::uint64_t skippedMissingTargetKey = 0;
  std::uint64_t skippedUnchanged = 0;
  std::uint64_t skippedTotal = 0;
  std::uint64_t selectedCommonEvents = 0;
  std::uint64_t tableTargets = 0;
  std::uint64_t userObjectOperations = 0;
  std::uint64_t createdEvents = 0;
  std::uint64_t automationLeftOut = 0;
  std::uint64_t leftBehind = 0;

  bool operator==(const PlanSummary&) const = default;
};

// The summary of a plan's final operations: bytesToCopy, filesToReplace, operations and the count
// of each kind, over `counted`, which holds what the plan's stages counted (its other fields are
// kept as they are).
PlanSummary summarize_plan(const std::vector<PlanOperation>& operations, PlanSummary counted);

// The old project's master asset folder and the new one's, when their ids differ: the records the
// plan copies from the old project are written pointing at the new one's.
struct MasterAssetFolderMove {
  std::string from;  // the donor's id, as written
  std::string to;    // the target's id, as written

  bool operator==(const MasterAssetFolderMove&) const = default;
};

struct MigrationPlan {
  std::string id;
  std::string createdAt;
  std::string donorProjectPath;
  std::vector<PlanOperation> operationSamples;
  std::vector<PlanOperation> operations;
  std::vector<SkippedItem> skippedSamples;
  PlanSummary summary;
  std::string targetProjectPath;
  std::vector<LeftBehindItem> leftBehind;
  // Ids that count as present in the migrated project although no metadata file of their own
  // names them (defined inside event files); the apply's reference validation adds them.
  std::vector<std::string> nestedObjectIds;
  std::vector<std::string> leftOutAutomators;
  std::vector<std::string> donorRoutingEvents;
  std::optional<MasterAssetFolderMove> masterAssetFolderMove;
};

// The number of operations and of ranked skipped items a plan keeps as samples.
inline constexpr std::size_t PLAN_SAMPLE_LIMIT = 40;

Json plan_operation_json(const PlanOperation& operation);
Json skipped_item_json(const SkippedItem& item);
Json left_behind_item_json(const LeftBehindItem& item);
Json plan_summary_json(const PlanSummary& summary);

// The plan as the page receives it: id, createdAt, donorProjectPath, operationSamples, operations
// (every operation), skippedSamples, summary, targetProjectPath, leftBehind (the whole list).
Json plan_reply_json(const MigrationPlan& plan);
// The same reply as compact text, written in one pass without the tree: the bytes of
// to_compact_json(plan_reply_json(plan)), or with InvalidUtf8::Throw those (or the error) of
// plan_reply_json(plan).dump().
std::string plan_reply_text(const MigrationPlan& plan, InvalidUtf8 invalid_utf8);

// The plan inside the manifest: id, skippedSamples, summary, leftBehind.
Json manifest_plan_json(const MigrationPlan& plan);

}  // namespace tolvaric::fmod
