#pragma once
// What the engine knows about a project's base version and the user's changes since: the date
// baseline, the change window that decides whether a file time counts as the user's, and the
// record of changed files that the inventory carries. JSON field names match the record fields.

#include "support/json.h"
#include "support/ordered_map.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// Margin on both sides of the base moment: copies and saves of one version spread over a
// couple of seconds.
inline constexpr double CHANGE_TOLERANCE_MS = 2000.0;

// The moment at which most of a project's files were last written. Times are ms since 1970.
struct DateBaseline {
  double timeMs = 0.0;
  double share = 0.0;  // fraction of the time samples that the moment holds
  std::uint64_t sampleSize = 0;
  double spanMs = 0.0;  // length of the moment; 0 when it was found by the per-second count

  bool operator==(const DateBaseline&) const = default;
};

// True when a file time lies outside [timeMs - 2000, timeMs + spanMs + 2000]; the edges are inside.
// Every "changed by the user" decision of the engine goes through this one test.
bool is_outside_change_window(double time_ms, const DateBaseline& baseline);

// An AudioFile whose metadata file or asset file changed.
struct ChangedAudioFile {
  std::string id;
  std::string assetPath;  // the "assetPath" property as written
  bool assetExists = false;

  bool operator==(const ChangedAudioFile&) const = default;
};

// A changed metadata file outside the untracked folders.
struct ChangedObject {
  std::string relativePath;  // "Metadata/<folder>/<file>", or "Metadata/<file>" at the top
  std::string folder;        // the folder name, or the file's own name at the top of Metadata

  bool operator==(const ChangedObject&) const = default;
};

// An AudioTable file under Assets whose asset changed.
struct ChangedTableFile {
  std::string key;
  std::string file;
  std::string sourceDirectory;
  std::string bank;
  std::string bankId;

  bool operator==(const ChangedTableFile&) const = default;
};

struct UserChanges {
  std::vector<ChangedAudioFile> audioFiles;
  std::uint64_t events = 0;                              // distinct ids of changed event files
  OrderedMap<std::string, std::uint64_t> otherMetadata;  // folder name -> changed files
  std::vector<ChangedObject> objects;
  std::vector<ChangedTableFile> tableFiles;
  bool assetDatesKnown = false;

  bool operator==(const UserChanges&) const = default;
};

// "spanMs" is left out when it is 0.
void to_json(Json& json, const DateBaseline& baseline);
void to_json(Json& json, const ChangedAudioFile& file);
void to_json(Json& json, const ChangedObject& object);
void to_json(Json& json, const ChangedTableFile& file);
// All six keys are always written.
void to_json(Json& json, const UserChanges& changes);

}  // namespace tolvaric::fmod
