/*
 * Gives the plan's records their outside form: enum texts, summary counts and JSON. Each enum
 * handled here has one table, which to_text, the parse functions and the stream operators share,
 * so both directions agree. JSON is produced in two ways, as a Json tree and as text written
 * straight through JsonTextWriter; for operations, skipped items and left-behind items the two
 * spell out their keys separately, so a field added to one must be added to the other.
 * summarize_plan fills the counts that come from the operation list, and plan_summary_json prints
 * the summary as it stands.
 */
#include "fmod/plan_records/plan_records.h"
#include "support/enum_text.h"
#include "support/json.h"
#include "support/json_text.h"

#include <ostream>

namespace tolvaric::fmod {
namespace {

// These texts are read back by parse_operation_kind, so changing one also changes which input is
// accepted. The row count is part of the type: a new enumerator needs a larger count as well as a
// new row.
constexpr EnumTextTable<OperationKind, 6> OPERATION_KIND_TEXTS{{
    {OperationKind::EventXml, "event_xml"},
    {OperationKind::UserObject, "user_object"},
    {OperationKind::AudiofileMetadata, "audiofile_metadata"},
    {OperationKind::CachePdc, "cache_pdc"},
    {OperationKind::DirectAsset, "direct_asset"},
    {OperationKind::AudioTableFile, "audio_table_file"},
}};
// Checked while compiling, so a table that fails enum_table_in_order stops the build before a
// lookup can use it.
static_assert(enum_table_in_order(OPERATION_KIND_TEXTS));

constexpr EnumTextTable<SourceKind, 12> SOURCE_KIND_TEXTS{{
    {SourceKind::DonorEventXml, "donor_event_xml"},
    {SourceKind::DonorAudiofileMetadata, "donor_audiofile_metadata"},
    {SourceKind::DonorDirectAsset, "donor_direct_asset"},
    {SourceKind::DonorCachePdc, "donor_cache_pdc"},
    {SourceKind::DonorUserObject, "donor_user_object"},
    {SourceKind::DonorBaseObject, "donor_base_object"},
    {SourceKind::DonorNestedEvent, "donor_nested_event"},
    {SourceKind::DonorReplacingObject, "donor_replacing_object"},
    {SourceKind::DonorAudioTableSameSource, "donor_audio_table_same_source"},
    {SourceKind::DonorAudioTableUniqueKey, "donor_audio_table_unique_key"},
    {SourceKind::DonorAssetSameSourceBasename, "donor_asset_same_source_basename"},
    {SourceKind::DonorAudioTableChanged, "donor_audio_table_changed"},
}};
static_assert(enum_table_in_order(SOURCE_KIND_TEXTS));

constexpr EnumTextTable<SkipCode, 8> SKIP_CODE_TEXTS{{
    {SkipCode::DestinationConflict, "destination_conflict"},
    {SkipCode::DonorSourceAmbiguous, "donor_source_ambiguous"},
    {SkipCode::DonorSourceMissing, "donor_source_missing"},
    {SkipCode::TargetKeyMissing, "target_key_missing_from_audio_table"},
    {SkipCode::DonorDirectIncomplete, "donor_direct_incomplete"},
    {SkipCode::EventReferencesMissing, "event_references_missing"},
    {SkipCode::AutomationLeftOut, "automation_left_out"},
    {SkipCode::EventTransplantUnsafe, "event_transplant_unsafe"},
}};
static_assert(enum_table_in_order(SKIP_CODE_TEXTS));

// These texts go under "reason" in a left-behind item. In a skipped item "reason" is plain text
// from the record, and the enum goes under "code".
constexpr EnumTextTable<LeftBehindReason, 8> LEFT_BEHIND_REASON_TEXTS{{
    {LeftBehindReason::NeedsMissing, "needs_missing"},
    {LeftBehindReason::KeptRouting, "kept_routing"},
    {LeftBehindReason::WithoutAutomation, "without_automation"},
    {LeftBehindReason::Moved, "moved"},
    {LeftBehindReason::KeptNew, "kept_new"},
    {LeftBehindReason::NotWritten, "not_written"},
    {LeftBehindReason::OtherFormat, "other_format"},
    {LeftBehindReason::NoTable, "no_table"},
}};
static_assert(enum_table_in_order(LEFT_BEHIND_REASON_TEXTS));

// Overload resolution picks the to_text for the enum passed in; the copy into a std::string gives
// the tree a value of its own in place of a view.
std::string text_of(auto value) {
  return std::string(to_text(value));
}

// An absent value leaves the key out, so it does not show up as null. A value that is present but
// empty is still written.
void put_optional(Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

template <class T, class F>
Json array_of(const std::vector<T>& items, F&& write) {
  // Starting from an explicit array makes an empty list come out as [] and not as null.
  Json array = Json::array();
  for (const T& item : items)
    array.push_back(write(item));
  return array;
}

}  // namespace

std::string_view to_text(OperationKind kind) {
  return enum_text(OPERATION_KIND_TEXTS, kind);
}
std::string_view to_text(SourceKind kind) {
  return enum_text(SOURCE_KIND_TEXTS, kind);
}
std::string_view to_text(SkipCode code) {
  return enum_text(SKIP_CODE_TEXTS, code);
}
std::string_view to_text(LeftBehindReason reason) {
  return enum_text(LEFT_BEHIND_REASON_TEXTS, reason);
}

// The reverse of to_text over the same table; the optional leaves it to the caller to deal with
// text that matches no row.
std::optional<OperationKind> parse_operation_kind(std::string_view text) {
  return enum_from_text(OPERATION_KIND_TEXTS, text);
}
std::optional<SourceKind> parse_source_kind(std::string_view text) {
  return enum_from_text(SOURCE_KIND_TEXTS, text);
}
std::optional<SkipCode> parse_skip_code(std::string_view text) {
  return enum_from_text(SKIP_CODE_TEXTS, text);
}
std::optional<LeftBehindReason> parse_left_behind_reason(std::string_view text) {
  return enum_from_text(LEFT_BEHIND_REASON_TEXTS, text);
}

std::ostream& operator<<(std::ostream& out, OperationKind kind) {
  return out << to_text(kind);
}
std::ostream& operator<<(std::ostream& out, SourceKind kind) {
  return out << to_text(kind);
}
std::ostream& operator<<(std::ostream& out, SkipCode code) {
  return out << to_text(code);
}
std::ostream& operator<<(std::ostream& out, LeftBehindReason reason) {
  return out << to_text(reason);
}

// Takes the summary by value: fields that do not come from the operation list, such as the skip
// counts, scope and tableTargets, pass through to the result, and the caller's own object stays
// untouched.
PlanSummary summarize_plan(const std::vector<PlanOperation>& operations, PlanSummary counted) {
  PlanSummary& s = counted;
  // Cleared first, so a summary that was counted before can be passed again without doubling its
  // numbers.
  s.bytesToCopy = 0;
  s.filesToReplace = 0;
  s.cachePdcOperations = 0;
  s.directAssetOperations = 0;
  s.eventXmlOperations = 0;
  s.metadataOperations = 0;
  s.userObjectOperations = 0;
  // Two operations of 100 and 50 bytes, a CachePdc to a new path and a DirectAsset over an
  // existing file, give bytesToCopy 150, filesToReplace 1, cachePdcOperations 1,
  // directAssetOperations 1 and operations 2.
  for (const PlanOperation& op : operations) {
    s.bytesToCopy += op.sourceSize;
    if (op.destinationExists) s.filesToReplace += 1;
    // There is no default branch: a new OperationKind without a case here would be missing from
    // the per-kind counts.
    switch (op.operationKind) {
      case OperationKind::CachePdc:
        s.cachePdcOperations += 1;
        break;
      case OperationKind::DirectAsset:
        s.directAssetOperations += 1;
        break;
      case OperationKind::EventXml:
        s.eventXmlOperations += 1;
        break;
      case OperationKind::AudiofileMetadata:
        s.metadataOperations += 1;
        break;
      case OperationKind::UserObject:
        s.userObjectOperations += 1;
        break;
      case OperationKind::AudioTableFile:
        break;  // counted through the AudioTable stage's table targets
    }
  }
  // Counts every entry, AudioTableFile included, so this can be larger than the sum of the
  // per-kind counters.
  s.operations = operations.size();
  return counted;
}

// Builds the tree form of one operation. write_operation repeats the same keys and conditions, and
// the two must be changed together.
Json plan_operation_json(const PlanOperation& operation) {
  Json json = Json::object();
  json["id"] = operation.id;
  json["destinationExists"] = operation.destinationExists;
  json["destinationRelativePath"] = operation.destinationRelativePath;
  json["destinationSize"] = operation.destinationSize;
  // Tested for presence and not for truth: a held false is written as false, and an empty optional
  // leaves the key out.
  if (operation.eventXmlPatch) json["eventXmlPatch"] = *operation.eventXmlPatch;
  json["eventPaths"] = operation.eventPaths;
  json["operationKind"] = text_of(operation.operationKind);
  put_optional(json, "programmerKey", operation.programmerKey);
  put_optional(json, "reason", operation.reason);
  json["sourceKind"] = text_of(operation.sourceKind);
  json["sourceRelativePath"] = operation.sourceRelativePath;
  json["sourceSize"] = operation.sourceSize;
  put_optional(json, "targetAudioTableId", operation.targetAudioTableId);
  put_optional(json, "targetBank", operation.targetBank);
  put_optional(json, "targetBankId", operation.targetBankId);
  put_optional(json, "targetSourceDirectory", operation.targetSourceDirectory);
  return json;
}

Json skipped_item_json(const SkippedItem& item) {
  Json json = Json::object();
  json["code"] = text_of(item.code);
  json["eventPath"] = item.eventPath;
  put_optional(json, "programmerKey", item.programmerKey);
  json["reason"] = item.reason;
  put_optional(json, "targetSourceDirectory", item.targetSourceDirectory);
  return json;
}

Json left_behind_item_json(const LeftBehindItem& item) {
  Json json = Json::object();
  json["kind"] = item.kind;
  json["name"] = item.name;
  json["relativePath"] = item.relativePath;
  json["reason"] = text_of(item.reason);
  // An empty detail list is left out entirely, unlike an operation's eventPaths, which is written
  // even when empty.
  if (!item.detail.empty()) json["detail"] = item.detail;
  json["canReplace"] = item.canReplace;
  return json;
}

// Counts nothing itself, so the operation counts must be filled in beforehand, as summarize_plan
// does. Both reply forms and the manifest use this function, so a key changed here changes in all
// three.
Json plan_summary_json(const PlanSummary& s) {
  Json json = Json::object();
  json["bytesToCopy"] = s.bytesToCopy;
  json["cachePdcOperations"] = s.cachePdcOperations;
  json["destinationConflicts"] = s.destinationConflicts;
  json["directAssetOperations"] = s.directAssetOperations;
  json["eventSelectionActive"] = s.eventSelectionActive;
  json["eventSelectionMode"] = text_of(s.eventSelectionMode);
  json["eventXmlOperations"] = s.eventXmlOperations;
  json["eventsConsidered"] = s.eventsConsidered;
  json["filesToReplace"] = s.filesToReplace;
  json["metadataOperations"] = s.metadataOperations;
  json["onlyChanges"] = s.onlyChanges;
  json["operations"] = s.operations;
  json["programmerKeys"] = s.programmerKeys;
  json["scope"] = std::string(scope_name(s.scope));
  json["skippedAmbiguousSource"] = s.skippedAmbiguousSource;
  json["skippedDonorDirectIncomplete"] = s.skippedDonorDirectIncomplete;
  json["skippedEventReferencesMissing"] = s.skippedEventReferencesMissing;
  json["skippedEventTransplantUnsafe"] = s.skippedEventTransplantUnsafe;
  json["skippedMissingDonorSource"] = s.skippedMissingDonorSource;
  json["skippedMissingTargetKey"] = s.skippedMissingTargetKey;
  json["skippedUnchanged"] = s.skippedUnchanged;
  json["skippedTotal"] = s.skippedTotal;
  json["selectedCommonEvents"] = s.selectedCommonEvents;
  json["tableTargets"] = s.tableTargets;
  json["userObjectOperations"] = s.userObjectOperations;
  json["createdEvents"] = s.createdEvents;
  json["automationLeftOut"] = s.automationLeftOut;
  json["leftBehind"] = s.leftBehind;
  return json;
}

// The whole reply as a tree, with its keys set in the same sequence as in plan_reply_text. The
// samples are lists of their own in the record and are not cut from the full lists here.
Json plan_reply_json(const MigrationPlan& plan) {
  Json json = Json::object();
  json["id"] = plan.id;
  json["createdAt"] = plan.createdAt;
  json["donorProjectPath"] = plan.donorProjectPath;
  json["operationSamples"] = array_of(plan.operationSamples, plan_operation_json);
  json["operations"] = array_of(plan.operations, plan_operation_json);
  json["skippedSamples"] = array_of(plan.skippedSamples, skipped_item_json);
  json["summary"] = plan_summary_json(plan.summary);
  json["targetProjectPath"] = plan.targetProjectPath;
  json["leftBehind"] = array_of(plan.leftBehind, left_behind_item_json);
  return json;
}

namespace {

void write_optional(JsonTextWriter& out, std::string_view key,
                    const std::optional<std::string>& value) {
  // Returns before the key is written, since a key without a value would break the JSON text.
  if (!value) return;
  out.key(key);
  out.string(*value);
}

void write_text_list(JsonTextWriter& out, const std::vector<std::string>& texts) {
  out.begin_array();
  for (const std::string& text : texts)
    out.string(text);
  out.end_array();
}

// The fields of plan_operation_json, in its order.
void write_operation(JsonTextWriter& out, const PlanOperation& operation) {
  // Each key call must be followed directly by its value, so an optional field has to skip both
  // calls together.
  out.begin_object();
  out.key("id");
  out.string(operation.id);
  out.key("destinationExists");
  out.boolean(operation.destinationExists);
  out.key("destinationRelativePath");
  out.string(operation.destinationRelativePath);
  out.key("destinationSize");
  out.number(operation.destinationSize);
  if (operation.eventXmlPatch) {
    out.key("eventXmlPatch");
    out.boolean(*operation.eventXmlPatch);
  }
  out.key("eventPaths");
  write_text_list(out, operation.eventPaths);
  out.key("operationKind");
  out.string(to_text(operation.operationKind));
  write_optional(out, "programmerKey", operation.programmerKey);
  write_optional(out, "reason", operation.reason);
  out.key("sourceKind");
  out.string(to_text(operation.sourceKind));
  out.key("sourceRelativePath");
  out.string(operation.sourceRelativePath);
  out.key("sourceSize");
  out.number(operation.sourceSize);
  write_optional(out, "targetAudioTableId", operation.targetAudioTableId);
  write_optional(out, "targetBank", operation.targetBank);
  write_optional(out, "targetBankId", operation.targetBankId);
  write_optional(out, "targetSourceDirectory", operation.targetSourceDirectory);
  out.end_object();
}

// The fields of skipped_item_json, in its order.
void write_skipped_item(JsonTextWriter& out, const SkippedItem& item) {
  out.begin_object();
  out.key("code");
  out.string(to_text(item.code));
  out.key("eventPath");
  out.string(item.eventPath);
  write_optional(out, "programmerKey", item.programmerKey);
  out.key("reason");
  out.string(item.reason);
  write_optional(out, "targetSourceDirectory", item.targetSourceDirectory);
  out.end_object();
}

// The fields of left_behind_item_json, in its order.
void write_left_behind_item(JsonTextWriter& out, const LeftBehindItem& item) {
  out.begin_object();
  out.key("kind");
  out.string(item.kind);
  out.key("name");
  out.string(item.name);
  out.key("relativePath");
  out.string(item.relativePath);
  out.key("reason");
  out.string(to_text(item.reason));
  if (!item.detail.empty()) {
    out.key("detail");
    write_text_list(out, item.detail);
  }
  out.key("canReplace");
  out.boolean(item.canReplace);
  out.end_object();
}

template <class T, class F>
void write_list(JsonTextWriter& out, const std::vector<T>& items, F&& write) {
  // The streaming partner of array_of: the callback writes each item into the open array instead
  // of returning a value, and an empty list still gives an array.
  out.begin_array();
  for (const T& item : items)
    write(out, item);
  out.end_array();
}

}  // namespace

// The reply carries every operation and the whole left-behind list: at game scale a tree of it
// would hold the plan a second time over, so the text is written straight from the records.
std::string plan_reply_text(const MigrationPlan& plan, InvalidUtf8 invalid_utf8) {
  // The caller's choice for invalid UTF-8 is handed over when the writer is made, and this one
  // writer produces the entire reply.
  JsonTextWriter out(invalid_utf8);
  out.begin_object();
  out.key("id");
  out.string(plan.id);
  out.key("createdAt");
  out.string(plan.createdAt);
  out.key("donorProjectPath");
  out.string(plan.donorProjectPath);
  out.key("operationSamples");
  write_list(out, plan.operationSamples, write_operation);
  out.key("operations");
  write_list(out, plan.operations, write_operation);
  out.key("skippedSamples");
  write_list(out, plan.skippedSamples, write_skipped_item);
  out.key("summary");
  // The summary has a fixed set of fields and does not grow with the plan, so it can go through
  // the tree builder, and its keys are spelled out in one place.
  out.value(plan_summary_json(plan.summary));
  out.key("targetProjectPath");
  out.string(plan.targetProjectPath);
  out.key("leftBehind");
  write_list(out, plan.leftBehind, write_left_behind_item);
  out.end_object();
  // Taken after the outermost object is closed; any earlier the JSON would be incomplete.
  return out.take();
}

// A short form of the plan: the operations, their samples, the two project paths and createdAt are
// left out, while the left-behind list is carried in full.
Json manifest_plan_json(const MigrationPlan& plan) {
  Json json = Json::object();
  json["id"] = plan.id;
  json["skippedSamples"] = array_of(plan.skippedSamples, skipped_item_json);
  json["summary"] = plan_summary_json(plan.summary);
  json["leftBehind"] = array_of(plan.leftBehind, left_behind_item_json);
  return json;
}

}  // namespace tolvaric::fmod
