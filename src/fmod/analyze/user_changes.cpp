/*
 * Finds what was written outside the baseline's change window by file times alone and gathers it
 * in one UserChanges record. collect_user_changes runs the small filters in turn, while a side
 * task looks up changed objects and is joined near the end. The set of changed assets feeds two
 * later steps, the AudioFiles whose own metadata is unchanged and the AudioTable entries, and both
 * add nothing when that set is rejected. Event marks go straight into the caller's map, so they
 * stay set even if a later step fails.
 */
#include "fmod/analyze/user_changes.h"

#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/changed_objects.h"
#include "fmod/project_files/file_times.h"
#include "fmod/project_files/metadata_files.h"
#include "support/unicode.h"

#include <algorithm>

namespace tolvaric::fmod {

namespace {

// Ignores ASCII case only and needs the slash: "Assets/a.wav" and "ASSETS/a.wav" pass, while
// "assets" (6 characters against 7) and "assets\a.wav" do not.
bool starts_with_assets_folder(std::string_view file) {
  constexpr std::string_view prefix = "assets/";
  if (file.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = file[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::unordered_set<std::string> changed_event_ids(std::span<const EventFileRecord> records,
                                                  const std::optional<DateBaseline>& baseline) {
  std::unordered_set<std::string> ids;
  // Without a baseline nothing can be judged, so the result is empty, just as when no event
  // changed.
  if (!baseline) return ids;
  for (const EventFileRecord& record : records) {
    if (is_outside_change_window(record.modifiedMs, *baseline)) ids.insert(record.id);
  }
  return ids;
}

std::vector<AudioFileDate> changed_audio_file_entries(std::span<const AudioFileDate> dates,
                                                      const std::optional<DateBaseline>& baseline) {
  std::vector<AudioFileDate> changed;
  if (!baseline) return changed;
  for (const AudioFileDate& date : dates) {
    if (is_outside_change_window(date.timeMs, *baseline)) changed.push_back(date);
  }
  return changed;
}

std::optional<std::unordered_set<std::string>> changed_asset_set(
    const DateBaseline& baseline, const std::unordered_map<std::string, double>& asset_dates) {
  std::unordered_set<std::string> changed;
  for (const auto& [key, time] : asset_dates) {
    if (is_outside_change_window(time, baseline)) changed.insert(key);
  }
  // With 10 dated assets the limit is 2: two changed assets are accepted, three reject the whole
  // set. With no dated assets 0 > 0 is false, so the result is an empty set, not nullopt.
  if (static_cast<double>(changed.size()) >
      MAX_CHANGED_ASSET_SHARE * static_cast<double>(asset_dates.size())) {
    return std::nullopt;
  }
  return changed;
}

bool is_changed_unlisted_asset(const std::string& id, const AudioFileAssetEntry& entry,
                               const std::unordered_set<std::string>& listed_ids,
                               const std::unordered_set<std::string>& changed_asset_keys) {
  if (!entry.assetExists || listed_ids.contains(id)) return false;
  // The keys are compared as plain strings, so the path must first get their form:
  // "Music\Boss.WAV" is looked up as "music/boss.wav".
  return changed_asset_keys.contains(to_lower_unicode(to_forward_slashes(entry.assetPath)));
}

std::expected<UserChanges, std::string> collect_user_changes(const UserChangeInputs& in,
                                                             EventRecordMap& events) {
  UserChanges changes;
  const DateBaseline& baseline = in.baseline;
  // The changed objects of the other metadata folders need nothing below: their folders are
  // listed and queried in a thread of their own meanwhile.
  SideTask<std::expected<std::vector<ChangedObject>, std::string>> changedObjects =
      run_beside([&in, &baseline] {
        return collect_changed_metadata_objects(in.projectRoot, baseline.timeMs, baseline.spanMs,
                                                in.cancel);
      });

  const std::unordered_set<std::string> changedEvents =
      changed_event_ids(in.eventRecordsRead, baseline);
  if (!changedEvents.empty()) {
    for (auto it = events.begin(); it != events.end(); ++it) {
      // Matches on the record's own id, not on the map key.
      if (changedEvents.contains(it->second.id)) it.value().changedSinceBaseline = true;
    }
  }
  // Counts distinct ids among the records read, so an id that has no entry in the event map still
  // counts.
  changes.events = changedEvents.size();

  const std::vector<AudioFileDate> changedFiles =
      changed_audio_file_entries(in.audioFileDates, baseline);
  const std::filesystem::path audioFileFolder = in.projectRoot / "Metadata" / "AudioFile";
  auto read = parallel_map(changedFiles, DEFAULT_POOL_WORKERS, {}, [&](const AudioFileDate& date) {
    return read_changed_audio_file(date.id, in.audioFileAssets, audioFileFolder, in.assetKeys,
                                   in.cancel);
  });
  for (auto& result : read) {
    if (!result) return std::unexpected(std::move(result.error()));
    changes.audioFiles.push_back(std::move(*result));
  }

  const std::optional<std::unordered_set<std::string>> changedAssets =
      changed_asset_set(baseline, in.assetDates);
  // Tells "no asset changed" (true, empty set) from "too many changed to believe the dates"
  // (false).
  changes.assetDatesKnown = changedAssets.has_value();

  if (changedAssets && !changedAssets->empty()) {
    // Holds the AudioFiles already reported through their metadata, so that one changed on both
    // sides is not added twice.
    std::unordered_set<std::string> listedIds;
    for (const ChangedAudioFile& file : changes.audioFiles)
      listedIds.insert(file.id);
    std::vector<ChangedAudioFile> unlisted;
    for (const auto& [id, entry] : in.audioFileAssets) {
      if (is_changed_unlisted_asset(id, entry, listedIds, *changedAssets)) {
        unlisted.push_back(ChangedAudioFile{id, entry.assetPath, true});
      }
    }
    // Sorted by id so that the order does not depend on how the map is walked; these entries
    // follow the ones found through their metadata.
    std::sort(unlisted.begin(), unlisted.end(),
              [](const auto& a, const auto& b) { return a.id < b.id; });
    for (auto& file : unlisted)
      changes.audioFiles.push_back(std::move(file));
  }

  const std::filesystem::path metadata = in.projectRoot / "Metadata";
  for (std::string_view folder : OTHER_METADATA_FOLDERS) {
    std::uint64_t count = 0;
    for (const std::filesystem::path& file : list_xml_files(metadata / folder)) {
      const std::optional<struct stat> info = file_metadata(file);
      // A file whose metadata cannot be read is passed over and does not fail the step.
      if (info && is_outside_change_window(modified_time_ms(*info), baseline)) ++count;
    }
    // A folder without changes gets no entry, so a missing key means zero.
    if (count > 0) changes.otherMetadata[std::string(folder)] = count;
  }

  auto objects = changedObjects.get();
  if (!objects) return std::unexpected(std::move(objects.error()));
  changes.objects = std::move(*objects);

  for (const auto& [key, entries] : in.audioTableKeyIndex) {
    for (const AudioTableKeyEntry& entry : entries) {
      if (!changedAssets || !starts_with_assets_folder(entry.file)) continue;
      // Drops the 7 characters of "assets/" because the keys are relative to that folder:
      // "Assets/VO/Hi.wav" is looked up as "vo/hi.wav".
      if (!changedAssets->contains(to_lower_unicode(std::string_view(entry.file).substr(7)))) {
        continue;
      }
      changes.tableFiles.push_back(
          ChangedTableFile{key, entry.file, entry.sourceDirectory, entry.bank, entry.bankId});
    }
  }
  // Entries equal in both file and bankId keep the order in which the index gave them.
  std::stable_sort(changes.tableFiles.begin(), changes.tableFiles.end(),
                   [](const auto& a, const auto& b) {
                     if (a.file != b.file) return a.file < b.file;
                     return a.bankId < b.bankId;
                   });
  return changes;
}

}  // namespace tolvaric::fmod
