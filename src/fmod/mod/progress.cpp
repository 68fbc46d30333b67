/*
 * Turns a progress record into a JSON object in which an optional field without a value has no
 * member at all, so a reader can tell "not reported" from zero.
 */
#include "fmod/mod/progress.h"

namespace tolvaric::fmod {

namespace {

template <class T>
void put_if(Json& json, const char* key, const std::optional<T>& value) {
  // Tests whether a value is present, not what it is: `done` = false and `percent` = 0 are still
  // written.
  if (value) json[key] = *value;
}

}  // namespace

void to_json(Json& json, const Progress& progress) {
  json = Json::object();
  put_if(json, "current", progress.current);
  put_if(json, "detail", progress.detail);
  put_if(json, "done", progress.done);
  put_if(json, "label", progress.label);
  put_if(json, "overallPercent", progress.overallPercent);
  put_if(json, "percent", progress.percent);
  json["phase"] = progress.phase;
  put_if(json, "stageCount", progress.stageCount);
  put_if(json, "stageIndex", progress.stageIndex);
  put_if(json, "stageKey", progress.stageKey);
  put_if(json, "total", progress.total);
  put_if(json, "workflow", progress.workflow);
}

Json progress_to_json(const Progress& progress) {
  Json json;
  to_json(json, progress);
  return json;
}

}  // namespace tolvaric::fmod
