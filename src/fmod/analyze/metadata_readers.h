#pragma once
// The item operations that the analysis runs on the worker pool to read single metadata files
// (an event file into an EventFileRecord, a folder or bank file into text, an AudioFile file into
// its asset), the asset lookup they share, and the grade of one direct audio reference.

#include "fmod/analyze/asset_index.h"
#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/file_facts.h"
#include "fmod/project_files/read_record.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

// What one file of Metadata/Event yields.
struct EventFileRecord {
  std::vector<std::string> banks;
  // Every object of the file by class, the Event object included, in first-seen order.
  CountMap classCounts;
  // The "audioFile" destinations of every SingleSound, document order, repeats kept.
  std::vector<std::string> directRefs;
  // Project-relative, with "/".
  std::string file;
  std::string id;
  std::string name;
  // Non-empty names of the ProgrammerSound objects.
  std::vector<std::string> programmerNames;
  std::optional<std::string> folderId;
  double modifiedMs = 0.0;
  // Every ProgrammerSound object, named or not.
  std::uint64_t programmerSoundCount = 0;
};

// What the refs stage learns about one referenced AudioFile.
struct AudioFileAsset {
  std::string id;
  // The "assetPath" property exactly as written (relative to Assets, either separator).
  std::string assetPath;
  bool assetExists = false;
};

struct AudioFileAssetEntry {
  bool assetExists = false;
  std::string assetPath;
};

using AudioFileAssetMap = std::unordered_map<std::string, AudioFileAssetEntry>;
using CacheStemSet = std::unordered_set<std::string>;

// The event file at `path`: nothing when it holds no Event object; CANCELLED_ERROR when the flag
// is set; "path: error" when it cannot be read or its metadata cannot be had.
[[nodiscard]] std::expected<std::optional<EventFileRecord>, std::string> read_event_file(
    const std::filesystem::path& path, const std::filesystem::path& project_root,
    const CancelFlag& cancel);

// Every record's direct references once each, in the order they are first met across the records.
// The references are split by hash value into `shards` shares, each kept apart on a worker of the
// pool, and the shares' firsts are laid out again by where they were met; 0 counts as 1.
std::vector<std::string> unique_direct_refs(std::span<const EventFileRecord> records,
                                            std::size_t shards);

// The text of a metadata file, CANCELLED_ERROR, or "path: error". With `facts`, the open file's
// own query is kept there for the run's later look-ups of the file.
[[nodiscard]] std::expected<std::string, std::string> read_metadata_text(
    const std::filesystem::path& path, const CancelFlag& cancel, FileFactsRecord* facts = nullptr);

// What read_audio_file_asset learnt of the file it read.
struct AudioFileRead {
  std::optional<FileReadFacts> facts;  // what read_text_lossy made of the bytes
  // The open file's modification time (ms since 1970, as modified_time_ms gives it), when the
  // system said the open file is a regular file.
  std::optional<double> modifiedMs;
};

// The asset of the AudioFile `id` from Metadata/AudioFile/{id}.xml. A file that is missing, cannot
// be read or holds no AudioFile object gives nothing, and so does an id that is not a plain file
// name; only CANCELLED_ERROR fails. With `read`, what was learnt of the file read.
[[nodiscard]] std::expected<std::optional<AudioFileAsset>, std::string> read_audio_file_asset(
    const std::string& id, const std::filesystem::path& audio_file_folder,
    const AssetKeySet& asset_keys, const CancelFlag& cancel, AudioFileRead* read = nullptr);

// The user-changes twin: reuses what the refs stage learnt, otherwise reads the file; an unreadable
// file fails with the bare system text; no AudioFile object gives an empty asset path.
[[nodiscard]] std::expected<ChangedAudioFile, std::string> read_changed_audio_file(
    const std::string& id, const AudioFileAssetMap& audio_file_assets,
    const std::filesystem::path& audio_file_folder, const AssetKeySet& asset_keys,
    const CancelFlag& cancel);

// Whether an asset path (either separator, any letter case) names one of the project's asset files.
bool asset_set_contains(const AssetKeySet& asset_keys, std::string_view asset_path);

// The grade of a direct audio reference: one of the four REF_* texts.
std::string_view direct_ref_status(const std::string& id,
                                   const AudioFileAssetMap& audio_file_assets,
                                   const CacheStemSet& cache_stems);

}  // namespace tolvaric::fmod
