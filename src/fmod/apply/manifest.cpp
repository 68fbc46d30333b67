/*
 * Turns the record of an apply into JSON text and later recovers event GUIDs from such a file. On
 * the way out, a finished manifest is built into a JSON tree, one helper per nested record, and
 * then serialised to a string; writing that string to disk is left to the caller. On the way back,
 * the file is read, checked, parsed and filtered by path. The two directions share no state, only
 * the key names "copiedFiles" and "destinationRelativePath", so renaming either on one side makes
 * the reader return an empty list instead of an error.
 */
#include "fmod/apply/manifest.h"
#include "support/json.h"

#include <re2/re2.h>

#include "fmod/apply/apply_files.h"
#include "fmod/mod/internal_fault.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

// The stamp is ignored in copy mode, where the name is fixed. In direct mode a stamp of "S1" gives
// the prefix followed by "S1.json"; the stamp goes in unchecked, so it must already be fit for a
// file name.
std::string manifest_file_name(bool direct, std::string_view stamp) {
  if (!direct) return std::string(COPY_MANIFEST_FILE_NAME);
  std::string name(DIRECT_MANIFEST_FILE_PREFIX);
  name += stamp;
  name += ".json";
  return name;
}

// Copies the kept parts by value, so the manifest stays valid after the plan is gone.
ManifestPlan manifest_plan_of(const MigrationPlan& plan) {
  return ManifestPlan{plan.id, plan.skippedSamples, plan.summary, plan.leftBehind};
}

Json copied_file_record_json(const CopiedFileRecord& record) {
  Json json = Json::object();
  // Without a backup the key is left out altogether, not written as null.
  if (record.backupRelativePath) json["backupRelativePath"] = *record.backupRelativePath;
  json["destinationRelativePath"] = record.destinationRelativePath;
  json["operationId"] = record.operationId;
  json["sourceRelativePath"] = record.sourceRelativePath;
  return json;
}

Json migration_manifest_json(const MigrationManifest& manifest) {
  Json json = Json::object();
  json["schemaVersion"] = manifest.schemaVersion;
  json["createdAt"] = manifest.createdAt;
  json["appliedProjectPath"] = manifest.appliedProjectPath;
  json["applyMode"] = std::string(to_text(manifest.applyMode));
  if (manifest.backupRootPath) json["backupRootPath"] = *manifest.backupRootPath;
  Json copied = Json::array();
  for (const CopiedFileRecord& record : manifest.copiedFiles)
    copied.push_back(copied_file_record_json(record));
  json["copiedFiles"] = std::move(copied);
  json["targetProjectPath"] = manifest.targetProjectPath;
  json["donorProjectPath"] = manifest.donorProjectPath;

  Json plan = Json::object();
  plan["id"] = manifest.plan.id;
  Json skipped = Json::array();
  for (const SkippedItem& item : manifest.plan.skippedSamples)
    skipped.push_back(skipped_item_json(item));
  plan["skippedSamples"] = std::move(skipped);
  plan["summary"] = plan_summary_json(manifest.plan.summary);
  Json left_behind = Json::array();
  for (const LeftBehindItem& item : manifest.plan.leftBehind)
    left_behind.push_back(left_behind_item_json(item));
  plan["leftBehind"] = std::move(left_behind);
  json["plan"] = std::move(plan);

  json["reusedAnalysis"] = manifest.reusedAnalysis;
  json["validation"] = migration_validation_json(manifest.validation);
  return json;
}

std::expected<std::string, std::string> write_manifest_json(const MigrationManifest& manifest) {
  // A stray ill-formed byte in a text is replaced rather than refused: by the time the manifest is
  // written every planned file is in place, and losing the record of them would be worse.
  try {
    return to_pretty_json(migration_manifest_json(manifest));
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

std::expected<std::vector<std::string>, std::string> read_manifest_event_guids(
    const std::filesystem::path& manifest_path) {
  auto bytes = read_file_bytes(manifest_path);
  if (!bytes) return std::unexpected(format_path_error(manifest_path, bytes.error()));
  if (!is_valid_utf8(*bytes)) {
    return std::unexpected(format_path_error(manifest_path, "stream did not contain valid UTF-8"));
  }
  Json document;
  try {
    document = Json::parse(*bytes);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  // The pattern is a compile-time constant, so a failure to compile is a programming error and is
  // thrown, unlike bad input, which comes back as an error value.
  const re2::RE2 pattern(EVENT_FILE_REGEX);
  if (!pattern.ok()) throw InternalFault("event file regex");

  std::vector<std::string> guids;
  guids.reserve(4);
  if (!document.is_object()) return guids;
  const auto copied = document.find("copiedFiles");
  if (copied == document.end() || !copied->is_array()) return guids;
  // An entry of the wrong shape is passed over without failing the rest.
  for (const Json& element : *copied) {
    if (!element.is_object()) continue;
    const auto destination = element.find("destinationRelativePath");
    if (destination == element.end() || !destination->is_string()) continue;
    std::string guid;
    // The whole path must match, ignoring case: "metadata/event/{AB}.XML" yields "{AB}" with its
    // case kept, while a path with a leading folder or another extension yields nothing.
    if (re2::RE2::FullMatch(destination->get_ref<const std::string&>(), pattern, &guid)) {
      guids.push_back(std::move(guid));
    }
  }
  return guids;
}

}  // namespace tolvaric::fmod
