#include "fmod/analyze/inventory.h"
#include "fmod/analyze/chunked_map.h"
#include "fmod/mod/pool.h"
#include "support/json.h"
#include "support/json_text.h"

#include <algorithm>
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

namespace {

void write_count_map(JsonTextWriter& out, const CountMap& counts) {
  out.begin_object();
  for (const auto& [key, count] : counts) {
    out.key(key);
    out.number(count);
  }
  out.end_object();
}

void write_text_list(JsonTextWriter& out, const std::vector<std::string>& texts) {
  out.begin_array();
  for (const auto& text : texts)
    out.string(text);
  out.end_array();
}

// The fields of to_json(EventRecord), in its order.
void write_event(JsonTextWriter& out, const EventRecord& r) {
  out.begin_object();
  if (r.changedSinceBaseline) {
    out.key("changedSinceBaseline");
    out.boolean(*r.changedSinceBaseline);
  }
  out.key("id");
  out.string(r.id);
  out.key("path");
  out.string(r.path);
  out.key("name");
  out.string(r.name);
  out.key("folder");
  out.string(r.folder);
  out.key("folderId");
  if (r.folderId) {
    out.string(*r.folderId);
  } else {
    out.null();
  }
  out.key("file");
  out.string(r.file);
  out.key("banks");
  write_text_list(out, r.banks);
  out.key("bankNames");
  write_text_list(out, r.bankNames);
  out.key("soundSignature");
  out.string(r.soundSignature);
  out.key("classCounts");
  write_count_map(out, r.classCounts);
  out.key("directAudioAssets");
  out.begin_array();
  for (const DirectAudioAsset& asset : r.directAudioAssets) {
    out.begin_object();
    out.key("assetExists");
    out.boolean(asset.assetExists);
    out.key("assetPath");
    out.string(asset.assetPath);
    out.key("audioId");
    out.string(asset.audioId);
    out.end_object();
  }
  out.end_array();
  out.key("directAudioRefs");
  write_text_list(out, r.directAudioRefs);
  out.key("directAudioRefHealth");
  write_count_map(out, r.directAudioRefHealth);
  out.key("programmerNames");
  write_text_list(out, r.programmerNames);
  out.end_object();
}

// The shortest run of events written as one piece: a whole project's events are written by
// neighbouring runs side by side and joined in map order.
constexpr std::size_t EVENT_WRITE_RUN = 256;

// The members of the events object, a piece per run of neighbouring events, written side by side.
std::vector<std::string> event_parts(const EventRecordMap& events) {
  return map_runs(item_runs_for_pool(events.size(), EVENT_WRITE_RUN), [&](const ItemRun& run) {
    JsonTextWriter part;
    part.begin_object();
    for (auto it = events.begin() + static_cast<std::ptrdiff_t>(run.begin),
              end = events.begin() + static_cast<std::ptrdiff_t>(run.end);
         it != end; ++it) {
      part.key(it->first);
      write_event(part, it->second);
    }
    part.end_object();
    std::string text = part.take();
    // Only the members: the braces belong to the object that joins the runs.
    return text.substr(1, text.size() - 2);
  });
}

// `head` (the reply up to the events' key), then the events object of the pieces joined with
// commas, then the reply's closing brace. The pieces are copied into their places side by side:
// the reply runs to megabytes, and one thread copying it spent most of that time on the system's
// first touch of each new page.
std::string join_reply(const std::string& head, const std::vector<std::string>& parts) {
  std::vector<std::size_t> offsets(parts.size());
  std::size_t size = head.size() + 1;
  bool first = true;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) continue;
    if (!first) ++size;
    first = false;
    offsets[i] = size;
    size += parts[i].size();
  }
  size += 2;
  std::string text;
  text.resize_and_overwrite(size, [&](char* data, std::size_t length) {
    std::copy(head.begin(), head.end(), data);
    data[head.size()] = '{';
    map_runs(item_runs_for_pool(parts.size(), 1), [&](const ItemRun& run) {
      for (std::size_t i = run.begin; i < run.end; ++i) {
        if (parts[i].empty()) continue;
        // Every piece but the first that is not empty follows a comma.
        if (offsets[i] != head.size() + 1) data[offsets[i] - 1] = ',';
        std::copy(parts[i].begin(), parts[i].end(), data + offsets[i]);
      }
      return true;
    });
    data[length - 2] = '}';
    data[length - 1] = '}';
    return length;
  });
  return text;
}

}  // namespace

// The reply of a whole project runs to megabytes: it is written as text in one pass, with the
// fields of to_json(InventoryView) in its order, rather than built as a tree and then dumped.
std::string inventory_payload_json(const ProjectInventory& inventory) {
  // The events (most of the reply) are written on the pool while this thread writes the rest.
  SideTask<std::vector<std::string>> events =
      run_beside([&inventory] { return event_parts(inventory.events); });
  const InventoryView view = inventory_json_view(inventory);
  const ProjectInventory& inv = inventory;
  JsonTextWriter out;
  out.begin_object();
  out.key("label");
  out.string(inv.label);
  out.key("projectPath");
  out.string(inv.projectPath);
  out.key("readmeFmodVersion");
  out.string(inv.readmeFmodVersion);
  out.key("summary");
  out.value(Json(inv.summary));
  out.key("audioTables");
  out.value(record_list_json(inv.audioTables));
  out.key("audioTableKeyIndex");
  out.begin_object();
  for (const auto* entry : view.audioTableKeyIndex) {
    out.key(entry->first);
    out.begin_array();
    for (const AudioTableKeyEntry& key_entry : entry->second)
      out.value(Json(key_entry));
    out.end_array();
  }
  out.end_object();
  out.key("assetFileIndexByBasename");
  out.begin_object();
  out.end_object();
  out.key("baseline");
  if (inv.baseline) {
    out.value(Json(*inv.baseline));
  } else {
    out.null();
  }
  if (inv.userChanges) {
    out.key("userChanges");
    out.value(Json(*inv.userChanges));
  }
  out.key("events");
  return join_reply(out.take(), events.get());
}

}  // namespace tolvaric::fmod
