#include "fmod/plan_records/plan_records.h"

namespace tolvaric::fmod {
namespace {

void put_optional(Json& object, const char* key, const std::optional<std::string>& value) {
  if (value) object[key] = *value;
}

template <class T, class F>
Json array_of(const std::vector<T>& items, F&& write) {
  Json array = Json::array();
  for (const T& item : items)
    array.push_back(write(item));
  return array;
}

}  // namespace

Json plan_operation_json(const PlanOperation& operation) {
  Json json = Json::object();
  json["id"] = operation.id;
  json["destinationExists"] = operation.destinationExists;
  json["destinationRelativePath"] = operation.destinationRelativePath;
  json["destinationSize"] = operation.destinationSize;
  if (operation.eventXmlPatch) json["eventXmlPatch"] = *operation.eventXmlPatch;
  json["eventPaths"] = operation.eventPaths;
  json["operationKind"] = operation.operationKind;
  put_optional(json, "programmerKey", operation.programmerKey);
  put_optional(json, "reason", operation.reason);
  json["sourceKind"] = operation.sourceKind;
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
  json["code"] = item.code;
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
  json["reason"] = item.reason;
  if (!item.detail.empty()) json["detail"] = item.detail;
  json["canReplace"] = item.canReplace;
  return json;
}

Json plan_summary_json(const PlanSummary& s) {
  Json json = Json::object();
  json["bytesToCopy"] = s.bytesToCopy;
  json["cachePdcOperations"] = s.cachePdcOperations;
  json["destinationConflicts"] = s.destinationConflicts;
  json["directAssetOperations"] = s.directAssetOperations;
  json["eventSelectionActive"] = s.eventSelectionActive;
  json["eventSelectionMode"] = s.eventSelectionMode;
  json["eventXmlOperations"] = s.eventXmlOperations;
  json["eventsConsidered"] = s.eventsConsidered;
  json["filesToReplace"] = s.filesToReplace;
  json["metadataOperations"] = s.metadataOperations;
  json["onlyChanges"] = s.onlyChanges;
  json["operations"] = s.operations;
  json["programmerKeys"] = s.programmerKeys;
  json["scope"] = s.scope;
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

Json manifest_plan_json(const MigrationPlan& plan) {
  Json json = Json::object();
  json["id"] = plan.id;
  json["skippedSamples"] = array_of(plan.skippedSamples, skipped_item_json);
  json["summary"] = plan_summary_json(plan.summary);
  json["leftBehind"] = array_of(plan.leftBehind, left_behind_item_json);
  return json;
}

}  // namespace tolvaric::fmod
