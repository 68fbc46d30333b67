#include "fmod/analyze/inventory.h"
#include "support/json.h"

#include <string_view>
#include <unordered_set>

namespace tolvaric::fmod {

namespace {

Json count_map_json(const CountMap& counts) {
  Json json = Json::object();
  for (const auto& [key, count] : counts)
    json[key] = count;
  return json;
}

Json text_list_json(const std::vector<std::string>& texts) {
  Json json = Json::array();
  for (const auto& text : texts)
    json.push_back(text);
  return json;
}

template <class T>
Json record_list_json(const std::vector<T>& records) {
  Json json = Json::array();
  for (const auto& record : records)
    json.push_back(record);
  return json;
}

}  // namespace

void to_json(Json& json, const ProjectSummary& s) {
  json = Json::object();
  json["assetFileCount"] = s.assetFileCount;
  json["assetTotalBytes"] = s.assetTotalBytes;
  json["audioFileMetadataCount"] = s.audioFileMetadataCount;
  json["audioTableCount"] = s.audioTableCount;
  json["bankCount"] = s.bankCount;
  json["cachePdcCount"] = s.cachePdcCount;
  json["directAudioRefHealth"] = count_map_json(s.directAudioRefHealth);
  json["directAudioRefsTotal"] = s.directAudioRefsTotal;
  json["directAudioRefsUnique"] = s.directAudioRefsUnique;
  json["eventCount"] = s.eventCount;
  json["eventFolderCount"] = s.eventFolderCount;
  json["eventPathsDuplicateCount"] = s.eventPathsDuplicateCount;
  json["eventsWithBank"] = s.eventsWithBank;
  json["eventsWithoutBank"] = s.eventsWithoutBank;
  json["missingFolderCount"] = s.missingFolderCount;
  json["programmerSoundObjects"] = s.programmerSoundObjects;
  json["uniqueProgrammerKeys"] = s.uniqueProgrammerKeys;
}

void to_json(Json& json, const DirectAudioAsset& asset) {
  json = Json::object();
  json["assetExists"] = asset.assetExists;
  json["assetPath"] = asset.assetPath;
  json["audioId"] = asset.audioId;
}

void to_json(Json& json, const EventRecord& r) {
  json = Json::object();
  if (r.changedSinceBaseline) json["changedSinceBaseline"] = *r.changedSinceBaseline;
  json["id"] = r.id;
  json["path"] = r.path;
  json["name"] = r.name;
  json["folder"] = r.folder;
  json["folderId"] = r.folderId ? Json(*r.folderId) : Json(nullptr);
  json["file"] = r.file;
  json["banks"] = text_list_json(r.banks);
  json["bankNames"] = text_list_json(r.bankNames);
  json["soundSignature"] = r.soundSignature;
  json["classCounts"] = count_map_json(r.classCounts);
  json["directAudioAssets"] = record_list_json(r.directAudioAssets);
  json["directAudioRefs"] = text_list_json(r.directAudioRefs);
  json["directAudioRefHealth"] = count_map_json(r.directAudioRefHealth);
  json["programmerNames"] = text_list_json(r.programmerNames);
}

void to_json(Json& json, const AudioTableRecord& r) {
  json = Json::object();
  json["bank"] = r.bank;
  json["bankId"] = r.bankId;
  json["id"] = r.id;
  json["includeSubDirectories"] = r.includeSubDirectories;
  json["sourceDirectory"] = r.sourceDirectory;
  json["sourceExists"] = r.sourceExists;
  json["fileCount"] = r.fileCount;
}

void to_json(Json& json, const AudioTableKeyEntry& e) {
  json = Json::object();
  json["audioTableId"] = e.audioTableId;
  json["bank"] = e.bank;
  json["bankId"] = e.bankId;
  json["file"] = e.file;
  json["sourceDirectory"] = e.sourceDirectory;
}

InventoryView inventory_json_view(const ProjectInventory& inventory) {
  InventoryView view{&inventory, {}};
  std::unordered_set<std::string_view> programmerNames;
  for (const auto& [path, record] : inventory.events) {
    for (const auto& name : record.programmerNames)
      programmerNames.insert(name);
  }
  if (programmerNames.empty()) return view;
  for (const auto& entry : inventory.audioTableKeyIndex) {
    if (programmerNames.contains(entry.first)) view.audioTableKeyIndex.push_back(&entry);
  }
  return view;
}

void to_json(Json& json, const InventoryView& view) {
  const ProjectInventory& inv = *view.inventory;
  json = Json::object();
  json["label"] = inv.label;
  json["projectPath"] = inv.projectPath;
  json["readmeFmodVersion"] = inv.readmeFmodVersion;
  json["summary"] = inv.summary;
  json["audioTables"] = record_list_json(inv.audioTables);
  Json keyIndex = Json::object();
  for (const auto* entry : view.audioTableKeyIndex) {
    keyIndex[entry->first] = record_list_json(entry->second);
  }
  json["audioTableKeyIndex"] = std::move(keyIndex);
  json["assetFileIndexByBasename"] = Json::object();
  json["baseline"] = inv.baseline ? Json(*inv.baseline) : Json(nullptr);
  if (inv.userChanges) json["userChanges"] = *inv.userChanges;
  Json events = Json::object();
  for (const auto& [path, record] : inv.events)
    events[path] = record;
  json["events"] = std::move(events);
}

std::string inventory_payload_json(const ProjectInventory& inventory) {
  return to_compact_json(Json(inventory_json_view(inventory)));
}

}  // namespace tolvaric::fmod
