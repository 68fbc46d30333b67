/*
 * Fills the lookup tables that depend on files on disk. The Assets stage works in three passes: it
 * walks the folder into a list, names the entries on the pool, then enters them into the shared
 * indexes one by one in walk order. The cache stage gathers names from a single folder listing,
 * and the AudioTable stage walks one source folder after another. Assets and AudioTables cut their
 * names with the same audio_stem, so both indexes follow one rule for extensions and case. A
 * failed walk ends its stage at once and its error goes to the caller.
 */
#include "fmod/analyze/asset_index.h"

#include "fmod/analyze/chunked_map.h"
#include "fmod/mod/paths.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <sys/stat.h>

namespace tolvaric::fmod {

namespace {

// The stem of an audio path: without its extension only when the name writes it in lower case,
// then without one leading "./".
std::string_view audio_stem(std::string_view relative, std::string_view extension) {
  // `extension` arrives in lower case and the comparison is exact, so "VO/Hit.WAV" keeps its
  // ending while "VO/Hit.wav" loses it.
  std::string_view stem = relative;
  if (stem.ends_with(extension)) stem.remove_suffix(extension.size());
  if (stem.starts_with("./")) stem.remove_prefix(2);
  return stem;
}

bool ends_with_pdc(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  // Folds ASCII letters only, which is enough to compare with "pdc" and doesn't depend on the
  // locale.
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return tail[0] == '.' && lower(tail[1]) == 'p' && lower(tail[2]) == 'd' && lower(tail[3]) == 'c';
}

}  // namespace

namespace {

// What the scan keeps of one asset file, in walk order; the names below are worked out apart from
// the walk, side by side on the pool.
struct WalkedAsset {
  std::string relative;
  std::uint64_t size = 0;
  double time = 0;
  // The progress detail of every 150th file, taken while its folder is at hand.
  std::optional<std::string> detail;
  std::string key;
  std::string extension;
};

// Touches nothing but the asset it is given, which is what lets the pool name many of them side by
// side.
void name_asset(WalkedAsset& asset) {
  asset.key = to_lower_unicode(asset.relative);
  asset.extension = file_extension_lower(asset.relative);
}

// Changes the shared indexes without a lock, so it must be called from one thread at a time, with
// `number` counting up from 1. The asset's key and extension must already be set by name_asset.
void add_asset(AssetScan& scan, WalkedAsset& asset, std::uint64_t number, bool collect_dates,
               const AnalysisProgressReporter& reporter) {
  scan.assetFileCount = number;
  const std::string_view rel = asset.relative;
  scan.assetTotalBytes += asset.size;
  scan.assetTimes.push_back(asset.time);
  // Has to come before the insert below, which moves the key out of the asset.
  if (collect_dates) scan.assetDates.insert_or_assign(asset.key, asset.time);
  scan.assetKeys.insert(std::move(asset.key));

  const std::string& extension = asset.extension;
  if (is_audio_extension(extension)) {
    const std::string_view stem = audio_stem(rel, extension);
    const std::size_t slash = stem.rfind('/');
    // Indexed by bare file name in its original case, unlike assetKeys. Files of the same name in
    // different folders share one list, in walk order.
    const std::string_view base = slash == std::string_view::npos ? stem : stem.substr(slash + 1);
    auto [it, inserted] = scan.assetFileIndexByBasename.try_emplace(std::string(base));
    it.value().push_back(AssetBasenameEntry{extension, std::string(rel)});
  }

  if (asset.detail) {
    report_analysis_stage(reporter, STAGE_ASSETS, number, std::nullopt, std::move(asset.detail));
  }
}

std::optional<std::string> walk_detail(const WalkedFile& file,
                                       const std::filesystem::path& project_root) {
  // Other files skip the cost of building the path text.
  if (file.number % WALK_CHECK_INTERVAL != 0) return std::nullopt;
  return slash_relative_path(file.path(), project_root);
}

// The fewest assets one pool task names.
constexpr std::size_t ASSET_RUN = 256;

}  // namespace

std::expected<void, std::string> scan_assets(const std::filesystem::path& project_root,
                                             bool collect_dates, const CancelFlag& cancel,
                                             const AnalysisProgressReporter& reporter,
                                             AssetScan& scan) {
  // No total is known before the walk, so the stage percent stays empty until the closing report.
  report_analysis_stage(reporter, STAGE_ASSETS, 0);
  const std::filesystem::path assets = project_root / "Assets";
  if (exists_on_disk(assets)) {
    std::uint64_t counted = 0;
    std::vector<WalkedAsset> walked;
    auto done = walk_files(assets, counted, cancel, [&](const WalkedFile& file) {
      walked.push_back(WalkedAsset{std::string(file.relative),
                                   file.entry.size,
                                   file.entry.modified_ms,
                                   walk_detail(file, project_root),
                                   {},
                                   {}});
    });
    // Returns before `scan` is touched, so a failed or stopped walk leaves it as it was, and no
    // closing report is sent.
    if (!done) return done;
    // Each run names only its own assets; the indexes then take them in walk order, as a walk
    // that named each file on the spot would have.
    map_runs(item_runs_for_pool(walked.size(), ASSET_RUN), [&](const ItemRun& run) {
      for (std::size_t i = run.begin; i < run.end; ++i)
        name_asset(walked[i]);
      // map_runs collects one result per run, so the operation has to return something; the value
      // is not used.
      return true;
    });
    scan.assetTimes.reserve(scan.assetTimes.size() + walked.size());
    scan.assetKeys.reserve(scan.assetKeys.size() + walked.size());
    if (collect_dates) scan.assetDates.reserve(scan.assetDates.size() + walked.size());
    for (std::size_t i = 0; i < walked.size(); ++i)
      add_asset(scan, walked[i], i + 1, collect_dates, reporter);
  }
  // Sent even when there is no Assets folder, so the stage is always closed after a successful
  // run. Passing the count as its own total gives 100 percent, or an empty percent when it is 0.
  report_analysis_stage(reporter, STAGE_ASSETS, scan.assetFileCount, scan.assetFileCount,
                        std::nullopt, true);
  return {};
}

std::unordered_set<std::string> scan_cache(const std::filesystem::path& project_root,
                                           const AnalysisProgressReporter& reporter) {
  report_analysis_stage(reporter, STAGE_CACHE, 0);
  std::unordered_set<std::string> stems;
  if (auto names = list_entry_names(project_root / ".cache")) {
    for (const std::string& name : *names) {
      // Cuts at the last dot, so "a.b.pdc" gives "a.b"; "x.pdc" and "x.PDC" fall together as "x".
      if (ends_with_pdc(name)) stems.insert(name.substr(0, name.rfind('.')));
    }
  }
  report_analysis_stage(reporter, STAGE_CACHE, stems.size(), stems.size(), std::nullopt, true);
  return stems;
}

std::filesystem::path audio_table_source_folder(const std::filesystem::path& project_root,
                                                std::string_view source_directory) {
  std::filesystem::path source = path_from_text(source_directory);
  if (source.is_absolute()) return source;
  return project_root / source;
}

void on_audio_table_file(AudioTableRecord& table, AudioTableKeyIndex& index, const WalkedFile& file,
                         const std::filesystem::path& project_root) {
  const std::string extension = file_extension_lower(file.relative);
  // Other files neither raise fileCount nor get a key.
  if (!is_audio_extension(extension)) return;
  ++table.fileCount;
  const std::string_view key = audio_stem(file.relative, extension);
  // The key keeps its folders and its case. Several files or tables may yield the same key; their
  // entries then line up in the order they were met.
  auto [it, inserted] = index.try_emplace(std::string(key));
  it.value().push_back(AudioTableKeyEntry{table.id, table.bank, table.bankId,
                                          slash_relative_bytes(file.path(), project_root),
                                          table.sourceDirectory});
}

std::expected<void, std::string> index_audio_tables(const std::filesystem::path& project_root,
                                                    std::vector<AudioTableRecord>& tables,
                                                    AudioTableKeyIndex& index,
                                                    const CancelFlag& cancel,
                                                    const AnalysisProgressReporter& reporter) {
  const std::uint64_t total = tables.size();
  report_analysis_stage(reporter, STAGE_AUDIO_TABLES, 0, total);
  std::uint64_t handled = 0;
  for (AudioTableRecord& table : tables) {
    // Reset up front, so a table with no source text or no folder on disk ends at 0 rather than
    // keeping an older count.
    table.fileCount = 0;
    if (!table.sourceDirectory.empty()) {
      const std::filesystem::path source =
          audio_table_source_folder(project_root, table.sourceDirectory);
      if (exists_on_disk(source)) {
        std::uint64_t counted = 0;
        // The table's files count by name alone; the assets walk takes their sizes and times.
        auto walked = walk_files(
            source, counted, cancel,
            [&](const WalkedFile& file) { on_audio_table_file(table, index, file, project_root); },
            WalkNeeds::KindsOnly);
        // Entries already added to `index`, from this table or earlier ones, stay there on
        // failure.
        if (!walked) return walked;
      }
    }
    // Skipped tables count as handled too, so the last report reaches the total.
    ++handled;
    report_analysis_stage(reporter, STAGE_AUDIO_TABLES, handled, total, table.sourceDirectory);
  }
  return {};
}

}  // namespace tolvaric::fmod
