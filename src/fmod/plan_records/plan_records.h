#pragma once
// The records of a migration plan (operations, skipped items, left-behind items, summary, plan)
// and their JSON forms: the compact reply sent to the page and the pretty manifest form share keys.

#include "support/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// One file to copy (or, for "event_xml", to rewrite) from the donor project into the target.
struct PlanOperation {
  std::string id;  // "op-N" once the plan is finished, empty before
  bool destinationExists = false;
  std::string destinationRelativePath;
  std::uint64_t destinationSize = 0;
  std::optional<bool> eventXmlPatch;
  std::vector<std::string> eventPaths;
  std::string operationKind;
  std::optional<std::string> programmerKey;
  std::optional<std::string> reason;
  std::string sourceKind;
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
  std::string code;
  std::string eventPath;
  std::optional<std::string> programmerKey;
  std::string reason;
  std::optional<std::string> targetSourceDirectory;

  bool operator==(const SkippedItem&) const = default;
};

// One piece of the user's work that the migrated project will not carry as the user made it.
struct LeftBehindItem {
  std::string kind;
  std::string name;
  std::string relativePath;
  std::string reason;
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
  std::string eventSelectionMode = "all";
  std::uint64_t eventXmlOperations = 0;
  std::uint64_t eventsConsidered = 0;
  std::uint64_t filesToReplace = 0;
  std::uint64_t metadataOperations = 0;
  bool onlyChanges = false;
  std::uint64_t operations = 0;
  std::uint64_t programmerKeys = 0;
  std::string scope = "aggressive";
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
};

// The number of operations and of ranked skipped items a plan keeps as samples.
inline constexpr std::size_t PLAN_SAMPLE_LIMIT = 40;

// Operation kinds, source kinds and skip codes the plan builder writes.
namespace plan_kind {
inline constexpr const char* EVENT_XML = "event_xml";
inline constexpr const char* AUDIOFILE_METADATA = "audiofile_metadata";
inline constexpr const char* DIRECT_ASSET = "direct_asset";
inline constexpr const char* CACHE_PDC = "cache_pdc";
inline constexpr const char* USER_OBJECT = "user_object";
inline constexpr const char* AUDIO_TABLE_FILE = "audio_table_file";
}  // namespace plan_kind

namespace skip_code {
inline constexpr const char* DESTINATION_CONFLICT = "destination_conflict";
inline constexpr const char* DONOR_SOURCE_AMBIGUOUS = "donor_source_ambiguous";
inline constexpr const char* DONOR_SOURCE_MISSING = "donor_source_missing";
inline constexpr const char* TARGET_KEY_MISSING = "target_key_missing_from_audio_table";
inline constexpr const char* DONOR_DIRECT_INCOMPLETE = "donor_direct_incomplete";
inline constexpr const char* EVENT_REFERENCES_MISSING = "event_references_missing";
inline constexpr const char* AUTOMATION_LEFT_OUT = "automation_left_out";
}  // namespace skip_code

Json plan_operation_json(const PlanOperation& operation);
Json skipped_item_json(const SkippedItem& item);
Json left_behind_item_json(const LeftBehindItem& item);
Json plan_summary_json(const PlanSummary& summary);

// The plan as the page receives it: id, createdAt, donorProjectPath, operationSamples, operations
// (every operation), skippedSamples, summary, targetProjectPath, leftBehind (the whole list).
Json plan_reply_json(const MigrationPlan& plan);

// The plan inside the manifest: id, skippedSamples, summary, leftBehind.
Json manifest_plan_json(const MigrationPlan& plan);

}  // namespace tolvaric::fmod
