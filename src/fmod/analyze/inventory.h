#pragma once
// What the engine knows about one FMOD Studio project after reading it: the ProjectInventory with
// its summary, event records by event path, AudioTables, the AudioTable key index and the asset
// index. Built once by the project reader, then shared read-only by the comparison, the plan
// builder and the apply step. Records refer to each other only by id or path text.

#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/read_record.h"
#include "support/json_fwd.h"
#include "support/ordered_map.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// Counts per status or per class, in the order each key was first met. Kept in a vector rather than
// the usual deque: every event holds two, and moving a deque allocates (it leaves a fresh empty
// one behind), which made moving thousands of built events into the project's map, in one thread,
// cost more than building them side by side.
using CountMap =
    tsl::ordered_map<std::string, std::uint64_t, std::hash<std::string>, std::equal_to<>,
                     std::allocator<std::pair<std::string, std::uint64_t>>,
                     std::vector<std::pair<std::string, std::uint64_t>>>;

// The four grades of a direct audio reference.
inline constexpr std::string_view REF_METADATA_AND_ASSET_FILE = "metadata_and_asset_file";
inline constexpr std::string_view REF_METADATA_MISSING_ASSET_FILE = "metadata_missing_asset_file";
inline constexpr std::string_view REF_CACHE_PDC_ONLY = "cache_pdc_only";
inline constexpr std::string_view REF_MISSING_METADATA_AND_CACHE = "missing_metadata_and_cache";

struct ProjectSummary {
  std::uint64_t assetFileCount = 0;
  std::uint64_t assetTotalBytes = 0;
  std::uint64_t audioFileMetadataCount = 0;
  std::uint64_t audioTableCount = 0;
  std::uint64_t bankCount = 0;
  std::uint64_t cachePdcCount = 0;
  CountMap directAudioRefHealth;
  std::uint64_t directAudioRefsTotal = 0;
  std::uint64_t directAudioRefsUnique = 0;
  std::uint64_t eventCount = 0;
  std::uint64_t eventFolderCount = 0;
  std::uint64_t eventPathsDuplicateCount = 0;
  std::uint64_t eventsWithBank = 0;
  std::uint64_t eventsWithoutBank = 0;
  std::uint64_t missingFolderCount = 0;
  std::uint64_t programmerSoundObjects = 0;
  std::uint64_t uniqueProgrammerKeys = 0;
};

// One direct audio reference of an event whose AudioFile metadata was read.
struct DirectAudioAsset {
  bool assetExists = false;
  std::string assetPath;
  std::string audioId;

  bool operator==(const DirectAudioAsset&) const = default;
};

struct EventRecord {
  // Only ever set to true, by the user-changes step.
  std::optional<bool> changedSinceBaseline;
  std::string id;
  // Folder path and event name joined with "/".
  std::string path;
  std::string name;
  // May hold the markers "<missing:" or "<cycle:".
  std::string folder;
  std::optional<std::string> folderId;
  // Project-relative path of the event's metadata file, with "/".
  std::string file;
  std::vector<std::string> banks;
  std::vector<std::string> bankNames;
  std::string soundSignature;
  CountMap classCounts;
  std::vector<DirectAudioAsset> directAudioAssets;
  std::vector<std::string> directAudioRefs;
  CountMap directAudioRefHealth;
  std::vector<std::string> programmerNames;
};

struct AudioTableRecord {
  std::string bank;
  std::string bankId;
  std::string id;
  // Carried only: the source folder is always walked recursively.
  std::string includeSubDirectories;
  std::string sourceDirectory;
  bool sourceExists = false;
  std::uint64_t fileCount = 0;

  bool operator==(const AudioTableRecord&) const = default;
};

struct AudioTableKeyEntry {
  std::string audioTableId;
  std::string bank;
  std::string bankId;
  // The audio file's project-relative path with "/".
  std::string file;
  std::string sourceDirectory;

  bool operator==(const AudioTableKeyEntry&) const = default;
};

// In memory only; the payload never writes it.
struct AssetBasenameEntry {
  // Lower-cased, with its leading ".".
  std::string extension;
  // Relative to Assets, with "/", in its own letter case.
  std::string relativePath;

  bool operator==(const AssetBasenameEntry&) const = default;
};

using AudioTableKeyIndex = OrderedMap<std::string, std::vector<AudioTableKeyEntry>>;
using AssetBasenameIndex = OrderedMap<std::string, std::vector<AssetBasenameEntry>>;
using EventRecordMap = OrderedMap<std::string, EventRecord>;

struct ProjectInventory {
  std::string label;
  std::string projectPath;
  // "" when the Readme names no version.
  std::string readmeFmodVersion;
  ProjectSummary summary;
  std::vector<AudioTableRecord> audioTables;
  AudioTableKeyIndex audioTableKeyIndex;
  AssetBasenameIndex assetFileIndexByBasename;
  std::optional<DateBaseline> baseline;
  std::optional<UserChanges> userChanges;
  // Keyed by event path, in the order each path was first produced.
  EventRecordMap events;
  // In memory only: the metadata files read whole, for stages that would read them again.
  FilesReadRecord filesRead;
};

// The analyse command's payload: borrows one inventory while it is written. The key index keeps
// only the keys that some event names as a programmer sound; the basename index is always empty.
struct InventoryView {
  const ProjectInventory* inventory;
  std::vector<const AudioTableKeyIndex::value_type*> audioTableKeyIndex;
};

InventoryView inventory_json_view(const ProjectInventory& inventory);

void to_json(Json& json, const ProjectSummary& summary);
void to_json(Json& json, const DirectAudioAsset& asset);
void to_json(Json& json, const EventRecord& record);
void to_json(Json& json, const AudioTableRecord& record);
void to_json(Json& json, const AudioTableKeyEntry& entry);
void to_json(Json& json, const InventoryView& view);

// The compact JSON text of the analyse command's payload.
std::string inventory_payload_json(const ProjectInventory& inventory);

}  // namespace tolvaric::fmod
