#include "fmod/analyze/asset_index.h"

#include "fmod/mod/paths.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <sys/stat.h>

namespace tolvaric::fmod {

namespace {

// The stem of an audio path: without its extension only when the name writes it in lower case,
// then without one leading "./".
std::string_view audio_stem(std::string_view relative, std::string_view extension) {
  std::string_view stem = relative;
  if (stem.ends_with(extension)) stem.remove_suffix(extension.size());
  if (stem.starts_with("./")) stem.remove_prefix(2);
  return stem;
}

bool ends_with_pdc(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return tail[0] == '.' && lower(tail[1]) == 'p' && lower(tail[2]) == 'd' && lower(tail[3]) == 'c';
}

}  // namespace

void on_asset_file(AssetScan& scan, const WalkedFile& file, bool collect_dates,
                   const std::filesystem::path& project_root,
                   const AnalysisProgressReporter& reporter) {
  scan.assetFileCount = file.number;
  const std::string_view rel = file.relative;
  std::string key = to_lower_unicode(rel);
  scan.assetTotalBytes += file.entry.size;
  const double time = file.entry.modified_ms;
  scan.assetTimes.push_back(time);
  if (collect_dates) scan.assetDates.insert_or_assign(key, time);
  scan.assetKeys.insert(std::move(key));

  const std::string extension = file_extension_lower(rel);
  if (is_audio_extension(extension)) {
    const std::string_view stem = audio_stem(rel, extension);
    const std::size_t slash = stem.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? stem : stem.substr(slash + 1);
    auto [it, inserted] = scan.assetFileIndexByBasename.try_emplace(std::string(base));
    it.value().push_back(AssetBasenameEntry{extension, std::string(rel)});
  }

  if (file.number % WALK_CHECK_INTERVAL == 0) {
    report_analysis_stage(reporter, STAGE_ASSETS, file.number, std::nullopt,
                          slash_relative_path(file.path(), project_root));
  }
}

std::expected<void, std::string> scan_assets(const std::filesystem::path& project_root,
                                             bool collect_dates, const CancelFlag& cancel,
                                             const AnalysisProgressReporter& reporter,
                                             AssetScan& scan) {
  report_analysis_stage(reporter, STAGE_ASSETS, 0);
  const std::filesystem::path assets = project_root / "Assets";
  if (exists_on_disk(assets)) {
    std::uint64_t counted = 0;
    auto walked = walk_files(assets, counted, cancel, [&](const WalkedFile& file) {
      on_asset_file(scan, file, collect_dates, project_root, reporter);
    });
    if (!walked) return walked;
  }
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
  if (!is_audio_extension(extension)) return;
  ++table.fileCount;
  const std::string_view key = audio_stem(file.relative, extension);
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
    table.fileCount = 0;
    if (!table.sourceDirectory.empty()) {
      const std::filesystem::path source =
          audio_table_source_folder(project_root, table.sourceDirectory);
      if (exists_on_disk(source)) {
        std::uint64_t counted = 0;
        auto walked = walk_files(source, counted, cancel, [&](const WalkedFile& file) {
          on_audio_table_file(table, index, file, project_root);
        });
        if (!walked) return walked;
      }
    }
    ++handled;
    report_analysis_stage(reporter, STAGE_AUDIO_TABLES, handled, total, table.sourceDirectory);
  }
  return {};
}

}  // namespace tolvaric::fmod
