/*
 * Turns single metadata files into records: a file's text is parsed into objects, and the first
 * object of the wanted class supplies the main properties. The readers test the cancel flag before
 * they touch the disk and hand failures back as values, so a caller can run many side by side.
 * Nothing is kept here between calls; what was learnt of AudioFile files travels in the caller's
 * map, which the changed-file reader and the reference grading consult first.
 */
#include "fmod/analyze/metadata_readers.h"

#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/file_times.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/system_error.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"
#include "support/unicode.h"

#include <sys/stat.h>

#include <cerrno>
#include <numeric>

namespace tolvaric::fmod {

namespace {

std::string path_error(const std::filesystem::path& path, const std::string& error) {
  return path_to_string(path) + ": " + error;
}

// The result points into `objects`, so the vector has to stay alive and unchanged while it is
// used.
const XmlObject* first_of_class(const std::vector<XmlObject>& objects, std::string_view cls) {
  for (const XmlObject& object : objects) {
    if (object.class_name == cls) return &object;
  }
  return nullptr;
}

// The first AudioFile object's asset path, or none when the text holds no AudioFile object.
std::optional<std::string> audio_file_asset_path(std::string_view text) {
  const std::vector<XmlObject> objects = parse_objects(text);
  const XmlObject* audioFile = first_of_class(objects, "AudioFile");
  if (audioFile == nullptr) return std::nullopt;
  return read_property_value(audioFile->body, "assetPath");
}

}  // namespace

std::expected<std::optional<EventFileRecord>, std::string> read_event_file(
    const std::filesystem::path& path, const std::filesystem::path& project_root,
    const CancelFlag& cancel) {
  if (auto cancelled = check_cancelled(cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  // The time comes from the open file's own query: a second look-up of the name would give it
  // again.
  auto read = read_text_and_metadata(path);
  if (!read) return std::unexpected(path_error(path, read.error()));
  const struct stat& metadata = read->metadata;

  const std::vector<XmlObject> objects = parse_objects(read->text);
  const XmlObject* event = first_of_class(objects, "Event");
  // A file without an Event object is a success holding nothing: the caller skips it, whereas a
  // failed read ends the stage.
  if (event == nullptr) return std::optional<EventFileRecord>{};

  EventFileRecord record;
  for (const XmlObject& object : objects) {
    // A class starts at 0 when first met and is then counted up, so an Event with two SingleSounds
    // gives Event 1, SingleSound 2.
    auto [it, inserted] = record.classCounts.try_emplace(std::string(object.class_name), 0);
    ++it.value();
    if (object.class_name == "SingleSound") {
      for (std::string& ref : relationship_destinations(object.body, "audioFile")) {
        record.directRefs.push_back(std::move(ref));
      }
    } else if (object.class_name == "ProgrammerSound") {
      std::string name = read_property_value(object.body, "name");
      if (!name.empty()) record.programmerNames.push_back(std::move(name));
      // Counted outside the name test: two ProgrammerSounds, one of them unnamed, give one name
      // and a count of 2.
      ++record.programmerSoundCount;
    }
  }
  record.banks = relationship_destinations(event->body, "banks");
  std::vector<std::string> folders = relationship_destinations(event->body, "folder");
  if (!folders.empty()) record.folderId = std::move(folders.front());
  record.name = read_property_value(event->body, "name");
  record.id = std::string(event->id);
  record.file = slash_relative_bytes(path, project_root);
  record.modifiedMs = modified_time_ms(metadata);
  return std::optional<EventFileRecord>(std::move(record));
}

std::expected<std::string, std::string> read_metadata_text(const std::filesystem::path& path,
                                                           const CancelFlag& cancel,
                                                           FileFactsRecord* facts) {
  if (auto cancelled = check_cancelled(cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  if (facts != nullptr) {
    // Text and file status come from one open of the file, so the facts remembered belong to the
    // file that was read.
    auto read = read_text_and_metadata(path);
    if (!read) return std::unexpected(path_error(path, read.error()));
    facts->remember(path, read->metadata);
    return std::move(read->text);
  }
  auto text = read_text_lossy(path);
  if (!text) return std::unexpected(path_error(path, text.error()));
  return std::move(*text);
}

std::expected<std::optional<AudioFileAsset>, std::string> read_audio_file_asset(
    const std::string& id, const std::filesystem::path& audio_file_folder,
    const AssetKeySet& asset_keys, const CancelFlag& cancel, AudioFileRead* read) {
  if (auto cancelled = check_cancelled(cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  // An id that would address another folder has no metadata file of its own.
  const std::optional<std::filesystem::path> file = object_metadata_file(audio_file_folder, id);
  if (!file) return std::optional<AudioFileAsset>{};
  std::optional<FileReadFacts> facts;
  // Zeroed, so that if the read never fills it, the mode fails the regular-file test and no time
  // is reported.
  struct stat seen {};
  auto text = read_text_lossy(*file, facts, &seen);
  // Done before the text is tested, so the caller learns of the file even when the result is
  // nothing. The returns above leave `read` untouched.
  if (read != nullptr) {
    read->facts = facts;
    read->modifiedMs.reset();
    if (S_ISREG(seen.st_mode)) read->modifiedMs = modified_time_ms(seen);
  }
  if (!text) return std::optional<AudioFileAsset>{};
  std::optional<std::string> assetPath = audio_file_asset_path(*text);
  if (!assetPath) return std::optional<AudioFileAsset>{};
  const bool exists = asset_set_contains(asset_keys, *assetPath);
  return std::optional<AudioFileAsset>(AudioFileAsset{id, std::move(*assetPath), exists});
}

std::expected<ChangedAudioFile, std::string> read_changed_audio_file(
    const std::string& id, const AudioFileAssetMap& audio_file_assets,
    const std::filesystem::path& audio_file_folder, const AssetKeySet& asset_keys,
    const CancelFlag& cancel) {
  if (auto cancelled = check_cancelled(cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  // A miss does not prove the file was never tried: one that gave no asset is absent from the map
  // too and is read again here.
  if (auto it = audio_file_assets.find(id); it != audio_file_assets.end()) {
    return ChangedAudioFile{id, it->second.assetPath, it->second.assetExists};
  }
  // The ids come from the names of the folder's own files, so the joined path stays in it.
  auto text = read_text_lossy(audio_file_folder / (id + ".xml"));
  if (!text) return std::unexpected(text.error());
  // Without an AudioFile object the path is empty, which the lookup below answers with false.
  std::string assetPath = audio_file_asset_path(*text).value_or("");
  const bool exists = asset_set_contains(asset_keys, assetPath);
  return ChangedAudioFile{id, std::move(assetPath), exists};
}

bool asset_set_contains(const AssetKeySet& asset_keys, std::string_view asset_path) {
  if (asset_path.empty()) return false;
  // The keys must be stored in this same form, lower case with "/": "SFX\Shot.WAV" is looked up as
  // "sfx/shot.wav".
  return asset_keys.contains(to_lower_unicode(to_forward_slashes(asset_path)));
}

std::string_view direct_ref_status(const std::string& id,
                                   const AudioFileAssetMap& audio_file_assets,
                                   const CacheStemSet& cache_stems) {
  // Metadata outranks the cache: an id found in both is graded by its asset file alone.
  if (auto it = audio_file_assets.find(id); it != audio_file_assets.end()) {
    return it->second.assetExists ? REF_METADATA_AND_ASSET_FILE : REF_METADATA_MISSING_ASSET_FILE;
  }
  if (cache_stems.contains(id)) return REF_CACHE_PDC_ONLY;
  return REF_MISSING_METADATA_AND_CACHE;
}

std::vector<std::string> unique_direct_refs(std::span<const EventFileRecord> records,
                                            std::size_t shards) {
  // With 0 shares no worker would run and the list would come back empty.
  shards = std::max<std::size_t>(shards, 1);
  std::size_t refCount = 0;
  for (const EventFileRecord& record : records)
    refCount += record.directRefs.size();

  // A share's firsts, each with its place among all the references met.
  struct First {
    std::size_t place;
    std::string id;
  };
  // Each share walks all the references and keeps those whose hash falls to it. Equal ids hash
  // alike, so one share sees all repeats of an id. With A, B, A, C and two shares, one might keep
  // A at 0 and C at 3, the other B at 1.
  const auto keep_share = [&](std::size_t shard) {
    std::vector<First> firsts;
    std::unordered_set<std::string_view> seen;
    const std::hash<std::string_view> hash;
    std::size_t place = 0;
    for (const EventFileRecord& record : records) {
      for (const std::string& ref : record.directRefs) {
        // Counted before the skip, so that a place means the same reference in every share.
        const std::size_t here = place++;
        if (shards > 1 && hash(ref) % shards != shard) continue;
        if (seen.insert(ref).second) firsts.push_back(First{here, ref});
      }
    }
    return firsts;
  };
  std::vector<std::vector<First>> shares;
  if (shards == 1) {
    shares.push_back(keep_share(0));
  } else {
    std::vector<std::size_t> indexes(shards);
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    shares = parallel_map(indexes, shards, {}, keep_share);
  }

  // A reference's firsts fall in one share only, so every place holds at most one.
  std::vector<std::string*> byPlace(refCount, nullptr);
  std::size_t uniqueCount = 0;
  for (std::vector<First>& share : shares) {
    uniqueCount += share.size();
    // The pointers reach into `shares`, which must not change until the ids are moved out below.
    for (First& first : share)
      byPlace[first.place] = &first.id;
  }
  std::vector<std::string> unique;
  unique.reserve(uniqueCount);
  for (std::string* id : byPlace) {
    // An empty place was a repeat: A, B, none, C becomes A, B, C.
    if (id) unique.push_back(std::move(*id));
  }
  return unique;
}

}  // namespace tolvaric::fmod
