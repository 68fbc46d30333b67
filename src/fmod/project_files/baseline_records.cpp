/*
 * Decides whether a file time falls outside a baseline's window, and writes the baseline and
 * change records as JSON. The UserChanges form is built from the smaller ones: its list elements
 * are converted by the overload for their own type.
 */
#include "fmod/project_files/baseline_records.h"

namespace tolvaric::fmod {

bool is_outside_change_window(double time_ms, const DateBaseline& baseline) {
  // With timeMs 10000 and spanMs 500 the window runs from 8000 to 12500, so 8000 and 12500 count
  // as inside, 7999 and 12501 as outside.
  return time_ms < baseline.timeMs - CHANGE_TOLERANCE_MS ||
         time_ms > baseline.timeMs + baseline.spanMs + CHANGE_TOLERANCE_MS;
}

void to_json(Json& json, const DateBaseline& baseline) {
  json = Json::object();
  json["timeMs"] = baseline.timeMs;
  json["share"] = baseline.share;
  json["sampleSize"] = baseline.sampleSize;
  if (baseline.spanMs != 0.0) json["spanMs"] = baseline.spanMs;
}

void to_json(Json& json, const ChangedAudioFile& file) {
  json = Json::object();
  json["id"] = file.id;
  json["assetPath"] = file.assetPath;
  json["assetExists"] = file.assetExists;
}

void to_json(Json& json, const ChangedObject& object) {
  json = Json::object();
  json["relativePath"] = object.relativePath;
  json["folder"] = object.folder;
}

void to_json(Json& json, const ChangedTableFile& file) {
  json = Json::object();
  json["key"] = file.key;
  json["file"] = file.file;
  json["sourceDirectory"] = file.sourceDirectory;
  json["bank"] = file.bank;
  json["bankId"] = file.bankId;
}

void to_json(Json& json, const UserChanges& changes) {
  json = Json::object();
  // Set before the loop so that an empty list is still written as [] instead of the key being
  // absent.
  json["audioFiles"] = Json::array();
  for (const auto& file : changes.audioFiles)
    json["audioFiles"].push_back(file);
  json["events"] = changes.events;
  // Built key by key so the folders keep their insertion order.
  Json other = Json::object();
  for (const auto& [folder, count] : changes.otherMetadata)
    other[folder] = count;
  json["otherMetadata"] = std::move(other);
  json["objects"] = Json::array();
  for (const auto& object : changes.objects)
    json["objects"].push_back(object);
  json["tableFiles"] = Json::array();
  for (const auto& file : changes.tableFiles)
    json["tableFiles"].push_back(file);
  json["assetDatesKnown"] = changes.assetDatesKnown;
}

}  // namespace tolvaric::fmod
