#pragma once
// The three analysis stages that look at files outside the metadata: the Assets walk (which audio
// files exist, their sizes and dates), the names of the compiled ".pdc" files in .cache, and the
// AudioTable key index built from every AudioTable's source folder.

#include "fmod/analyze/analysis_progress.h"
#include "fmod/analyze/file_walk.h"
#include "fmod/analyze/inventory.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

// Lower-cased paths relative to Assets, with "/".
using AssetKeySet = std::unordered_set<std::string>;

// What the Assets walk learns.
struct AssetScan {
  std::uint64_t assetFileCount = 0;
  std::uint64_t assetTotalBytes = 0;
  AssetKeySet assetKeys;
  // Modification times in walk order: samples of the date baseline.
  std::vector<double> assetTimes;
  // Lower-cased relative path to time; filled only when the analysis collects dates.
  std::unordered_map<std::string, double> assetDates;
  AssetBasenameIndex assetFileIndexByBasename;
};

// The assets stage: walks root/Assets when it exists. Fails with the walk's message.
[[nodiscard]] std::expected<void, std::string> scan_assets(
    const std::filesystem::path& project_root, bool collect_dates, const CancelFlag& cancel,
    const AnalysisProgressReporter& reporter, AssetScan& scan);

// The cache stage: the distinct names of the ".pdc" entries at the top of root/.cache (in any
// letter case), each cut before its last "."; empty when the folder cannot be listed.
std::unordered_set<std::string> scan_cache(const std::filesystem::path& project_root,
                                           const AnalysisProgressReporter& reporter);

// The folder an AudioTable's source text names: the project folder joined with it, or the text
// itself when it is absolute ("\" read as a separator).
std::filesystem::path audio_table_source_folder(const std::filesystem::path& project_root,
                                                std::string_view source_directory);

// The per-file step of an AudioTable walk: an audio file below the table's source folder becomes
// one entry under its key (its path below the source folder without a lower-case audio extension).
void on_audio_table_file(AudioTableRecord& table, AudioTableKeyIndex& index, const WalkedFile& file,
                         const std::filesystem::path& project_root);

// The audio-tables stage: walks every table's source folder, sets each table's fileCount and fills
// the key index. Fails with a walk's message.
[[nodiscard]] std::expected<void, std::string> index_audio_tables(
    const std::filesystem::path& project_root, std::vector<AudioTableRecord>& tables,
    AudioTableKeyIndex& index, const CancelFlag& cancel, const AnalysisProgressReporter& reporter);

}  // namespace tolvaric::fmod
