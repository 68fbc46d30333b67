#pragma once
// The user's changes since the base version: which event files, AudioFile files, asset files,
// object files and AudioTable files were written outside the baseline's change window. Marks the
// changed events of the inventory as it goes.

#include "fmod/analyze/asset_index.h"
#include "fmod/analyze/inventory.h"
#include "fmod/analyze/metadata_readers.h"
#include "fmod/mod/cancellation.h"
#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/file_facts.h"

#include <array>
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

// Largest share of the dated asset files that may count as changed; beyond it the asset dates are
// taken as meaningless (a copy that reset every time, for instance).
inline constexpr double MAX_CHANGED_ASSET_SHARE = 0.2;

// The folders counted in otherMetadata, in this order.
inline constexpr std::array<std::string_view, 8> OTHER_METADATA_FOLDERS = {
    "Bank", "EventFolder", "Group", "Return", "VCA", "Snapshot", "ParameterPreset", "EffectPreset"};

// An AudioFile metadata file and its time, in the folder's listing order.
struct AudioFileDate {
  std::string id;
  double timeMs = 0.0;
};

// Everything the user-changes step reads from the analysis.
struct UserChangeInputs {
  const DateBaseline& baseline;
  std::span<const EventFileRecord> eventRecordsRead;
  std::span<const AudioFileDate> audioFileDates;
  const std::unordered_map<std::string, double>& assetDates;
  const AudioFileAssetMap& audioFileAssets;
  const AssetKeySet& assetKeys;
  const AudioTableKeyIndex& audioTableKeyIndex;
  const std::filesystem::path& projectRoot;
  const CancelFlag& cancel;
  // What this analysis has learnt of its files' metadata; none: every file is queried here.
  FileFactsRecord* facts = nullptr;
};

// The ids of the event records whose file time lies outside the change window.
std::unordered_set<std::string> changed_event_ids(std::span<const EventFileRecord> records,
                                                  const std::optional<DateBaseline>& baseline);

// The AudioFile files whose time lies outside the change window, in list order.
std::vector<AudioFileDate> changed_audio_file_entries(std::span<const AudioFileDate> dates,
                                                      const std::optional<DateBaseline>& baseline);

// The changed asset keys, or none when more than a fifth of the dated asset files changed.
std::optional<std::unordered_set<std::string>> changed_asset_set(
    const DateBaseline& baseline, const std::unordered_map<std::string, double>& asset_dates);

// An AudioFile whose asset changed while its metadata file did not.
bool is_changed_unlisted_asset(const std::string& id, const AudioFileAssetEntry& entry,
                               const std::unordered_set<std::string>& listed_ids,
                               const std::unordered_set<std::string>& changed_asset_keys);

// Builds the UserChanges record and sets changedSinceBaseline on the changed events. Fails with
// CANCELLED_ERROR or with the bare system text of a changed AudioFile file that cannot be read.
[[nodiscard]] std::expected<UserChanges, std::string> collect_user_changes(
    const UserChangeInputs& inputs, EventRecordMap& events);

}  // namespace tolvaric::fmod
