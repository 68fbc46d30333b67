/*
 * Builds the JSON forms of an apply's result and of its validation, the second nested whole inside
 * the first. Plain fields are assigned directly, while lists of records are turned into arrays
 * entry by entry and then moved in under their key. Both functions only read their argument, so
 * the same validation can be written out more than once.
 */
#include "fmod/apply/apply_result.h"
#include "support/json.h"

namespace tolvaric::fmod {

Json migration_validation_json(const MigrationValidation& v) {
  // The keys follow the order of the struct's fields. Nothing here checks that the two agree, so a
  // field added to the struct needs its own line.
  Json json = Json::object();
  json["addedEventPaths"] = v.addedEventPaths;
  json["addedUserEventPaths"] = v.addedUserEventPaths;
  json["eventSurfaceUnchanged"] = v.eventSurfaceUnchanged;
  json["missingEventPaths"] = v.missingEventPaths;
  json["outputEventCount"] = v.outputEventCount;
  json["targetEventCount"] = v.targetEventCount;
  json["transplantedEventsWithMissingReferences"] = v.transplantedEventsWithMissingReferences;
  json["identicalFilesSkipped"] = v.identicalFilesSkipped;
  json["transplantedEventCount"] = v.transplantedEventCount;
  json["transplantedEventsDifferentFromDonorSound"] = v.transplantedEventsDifferentFromDonorSound;
  json["transplantedEventsDifferentFromExpectedXml"] = v.transplantedEventsDifferentFromExpectedXml;
  json["transplantedEventsExactMatch"] = v.transplantedEventsExactMatch;
  json["transplantedEventsMatchingDonorSound"] = v.transplantedEventsMatchingDonorSound;
  json["verifiedOutputFiles"] = v.verifiedOutputFiles;
  json["malformedMetadataFiles"] = v.malformedMetadataFiles;
  // Built even when there are no references, so the key then holds an empty array instead of being
  // missing.
  Json dangling = Json::array();
  for (const DanglingReference& reference : v.danglingReferences) {
    Json entry = Json::object();
    entry["file"] = reference.file;
    entry["relationship"] = reference.relationship;
    entry["id"] = reference.id;
    dangling.push_back(std::move(entry));
  }
  json["danglingReferences"] = std::move(dangling);
  json["missingAssetFiles"] = v.missingAssetFiles;
  return json;
}

Json apply_result_json(const ApplyResult& result) {
  Json json = Json::object();
  json["appliedProjectPath"] = result.appliedProjectPath;
  json["applyMode"] = std::string(to_text(result.applyMode));
  // A reader must test for this key: an absent path adds no key, not even a null.
  if (result.backupRootPath) json["backupRootPath"] = *result.backupRootPath;
  json["manifestPath"] = result.manifestPath;
  Json samples = Json::array();
  for (const PlanOperation& operation : result.operationSamples)
    samples.push_back(plan_operation_json(operation));
  json["operationSamples"] = std::move(samples);
  json["planSummary"] = plan_summary_json(result.planSummary);
  json["validation"] = migration_validation_json(result.validation);
  // Like the samples above, an empty list still produces its key with an empty array.
  Json left_behind = Json::array();
  for (const LeftBehindItem& item : result.leftBehind)
    left_behind.push_back(left_behind_item_json(item));
  json["leftBehind"] = std::move(left_behind);
  return json;
}

}  // namespace tolvaric::fmod
