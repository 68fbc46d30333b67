#include "fmod/analyze/project_reader.h"

#include "fmod/analyze/analysis_progress.h"
#include "fmod/analyze/asset_index.h"
#include "fmod/analyze/chunked_map.h"
#include "fmod/analyze/date_baseline.h"
#include "fmod/analyze/event_paths.h"
#include "fmod/analyze/file_walk.h"
#include "fmod/analyze/metadata_readers.h"
#include "fmod/analyze/project_folder.h"
#include "fmod/analyze/user_changes.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"
#include "support/unicode.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace tolvaric::fmod {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t FOLDERS_TICK = 40;
constexpr std::uint64_t EVENT_INDEX_TICK = 60;
constexpr std::uint64_t REFS_TICK = 100;
// The fewest metadata files (or references) one pool task takes: each is a read and a parse of a
// few kilobytes, too little to be a task of its own.
constexpr std::size_t FILE_RUN = 16;
// The fewest events one pool task takes where each event costs a few look-ups.
constexpr std::size_t EVENT_RUN = 128;
// The fewest references one worker sorts before the sorted runs are merged.
constexpr std::size_t SORT_RUN = 2048;

using Failure = std::unexpected<std::string>;

// The first failure in item order, whatever failed first in time.
template <class T>
std::optional<std::string> first_failure(
    const std::vector<std::expected<T, std::string>>& results) {
  for (const auto& result : results) {
    if (!result) return result.error();
  }
  return std::nullopt;
}

std::optional<std::string> first_relationship(std::string_view body, std::string_view name) {
  std::vector<std::string> destinations = relationship_destinations(body, name);
  if (destinations.empty()) return std::nullopt;
  return std::move(destinations.front());
}

// Everything one analysis builds before it becomes the inventory.
struct ReaderState {
  fs::path root;
  FolderNodeMap folderNodes;
  FolderNodeMap eventNodes;
  std::vector<EventFileRecord> eventRecordsRead;
  OrderedMap<std::string, std::string> bankNameById;
  std::vector<AudioTableRecord> audioTables;
  AudioTableKeyIndex audioTableKeyIndex;
  AssetScan assets;
  CacheStemSet cacheStems;
  std::vector<std::string> uniqueRefs;
  std::unordered_set<std::string> programmerNames;
  AudioFileAssetMap audioFileAssets;
  std::vector<AudioFileDate> audioFileDates;
  ProjectSummary summary;
  EventRecordMap events;
  // What the reads of this analysis learnt of the files whose times the user changes look at
  // later; none when nothing looks at them.
  FileFactsRecord* facts = nullptr;
  FilesReadRecord filesRead;
};

[[nodiscard]] std::expected<void, std::string> read_folders(
    ReaderState& st, const AnalysisProgressReporter& reporter, const CancelFlag& cancel) {
  const std::vector<fs::path> files =
      list_xml_files(st.facts, st.root / "Metadata" / "EventFolder");
  report_analysis_stage(reporter, STAGE_FOLDERS, 0, files.size());
  using FolderNodes = std::vector<std::pair<std::string, FolderNode>>;
  // Each file is read and parsed on the pool; the nodes join the map in file order, so a folder id
  // saved twice keeps the node of the later file.
  auto nodes = map_item_runs(
      files.size(), FILE_RUN,
      analysis_stage_tick(reporter, STAGE_FOLDERS, FOLDERS_TICK, files.size()),
      [&](std::size_t i) -> std::expected<FolderNodes, std::string> {
        auto text = read_metadata_text(files[i], cancel, st.facts);
        if (!text) return Failure(std::move(text.error()));
        FolderNodes found;
        for (const XmlObject& object : parse_objects(*text)) {
          const bool root = object.class_name.starts_with("Master");
          if (!root && !object.class_name.ends_with("Folder")) continue;
          // FMOD Studio saves its root event folder with the name "Master" but never shows it in
          // an event's path ("event:/Weapons/Shot"); the root contributes nothing to paths.
          found.emplace_back(
              std::string(object.id),
              FolderNode{root ? std::string() : read_property_value(object.body, "name"),
                         first_relationship(object.body, "folder")});
        }
        return found;
      });
  if (auto failure = first_failure(nodes)) return Failure(std::move(*failure));
  for (auto& found : nodes) {
    for (auto& [id, node] : *found)
      st.folderNodes.insert_or_assign(std::move(id), std::move(node));
  }
  return {};
}

[[nodiscard]] std::expected<void, std::string> read_event_index(
    ReaderState& st, const std::vector<fs::path>& files, const AnalysisProgressReporter& reporter,
    const CancelFlag& cancel) {
  report_analysis_stage(reporter, STAGE_EVENT_INDEX, 0, files.size());
  auto records = map_item_runs(
      files.size(), FILE_RUN,
      analysis_stage_tick(reporter, STAGE_EVENT_INDEX, EVENT_INDEX_TICK, files.size()),
      [&](std::size_t i) { return read_event_file(files[i], st.root, cancel); });
  if (auto failure = first_failure(records)) return Failure(std::move(*failure));
  // Reserved once: the list holds every record read, and each grown list is fresh memory.
  st.eventRecordsRead.reserve(records.size());
  for (auto& record : records) {
    if (!*record) continue;
    st.eventRecordsRead.push_back(std::move(**record));
  }
  st.eventNodes.reserve(st.eventRecordsRead.size());
  for (const EventFileRecord& record : st.eventRecordsRead) {
    st.eventNodes.insert_or_assign(record.id, FolderNode{record.name, record.folderId});
  }
  return {};
}

[[nodiscard]] std::expected<void, std::string> read_banks(ReaderState& st,
                                                          const AnalysisProgressReporter& reporter,
                                                          const CancelFlag& cancel) {
  const std::vector<fs::path> files = list_xml_files(st.facts, st.root / "Metadata" / "Bank");
  report_analysis_stage(reporter, STAGE_BANKS, 0, files.size());
  struct BankRead {
    std::string id;
    std::string name;
    std::vector<AudioTableRecord> tables;
  };
  auto banks = map_item_runs(
      files.size(), 1, {}, [&](std::size_t i) -> std::expected<BankRead, std::string> {
        auto text = read_metadata_text(files[i], cancel, st.facts);
        if (!text) return Failure(std::move(text.error()));
        const std::vector<XmlObject> objects = parse_objects(*text);
        BankRead read;
        auto bank = std::find_if(objects.begin(), objects.end(),
                                 [](const XmlObject& o) { return o.class_name == "Bank"; });
        if (bank != objects.end()) {
          read.id = std::string(bank->id);
          read.name = read_property_value(bank->body, "name");
        } else {
          read.id = path_to_string(files[i].filename());
          if (read.id.ends_with(".xml")) read.id.resize(read.id.size() - 4);
        }
        for (const XmlObject& object : objects) {
          if (object.class_name != "AudioTable") continue;
          AudioTableRecord table;
          table.bank = read.name;
          table.bankId = read.id;
          table.id = std::string(object.id);
          table.includeSubDirectories = read_property_value(object.body, "includeSubDirectories");
          table.sourceDirectory = read_property_value(object.body, "sourceDirectory");
          table.sourceExists =
              !table.sourceDirectory.empty() &&
              exists_on_disk(audio_table_source_folder(st.root, table.sourceDirectory));
          read.tables.push_back(std::move(table));
        }
        return read;
      });
  if (auto failure = first_failure(banks)) return Failure(std::move(*failure));
  for (auto& bank : banks) {
    st.bankNameById.insert_or_assign(std::move(bank->id), std::move(bank->name));
    for (AudioTableRecord& table : bank->tables)
      st.audioTables.push_back(std::move(table));
  }
  report_analysis_stage(reporter, STAGE_BANKS, files.size(), files.size());
  return {};
}

// An event as the inventory holds it, built from its file record (whose lists move over).
struct BuiltEvent {
  EventRecord event;
  bool missingFolder = false;
};

BuiltEvent build_event(EventFileRecord& record, const ReaderState& st) {
  BuiltEvent built;
  std::string folder = resolve_folder_path(record.folderId, st.folderNodes, st.eventNodes);
  // Two files with one event id share the node of the later one, name and folder alike.
  const FolderNode& node = st.eventNodes.at(record.id);
  const std::string parent =
      node.parentId == record.folderId
          ? folder
          : resolve_folder_path(node.parentId, st.folderNodes, st.eventNodes);
  std::string path = join_folder_path(parent, node.name);
  built.missingFolder =
      folder.find("<missing:") != std::string::npos || path.find("<missing:") != std::string::npos;

  // Later steps read only the id and time of the file records, so the lists move over.
  EventRecord& event = built.event;
  event.id = record.id;
  event.path = std::move(path);
  event.name = record.name;
  event.folder = std::move(folder);
  event.folderId = record.folderId;
  event.file = std::move(record.file);
  event.bankNames = resolve_bank_names(record.banks, st.bankNameById);
  event.banks = std::move(record.banks);
  event.soundSignature = event_sound_signature(record.classCounts);
  event.classCounts = std::move(record.classCounts);
  event.directAudioRefs = std::move(record.directRefs);
  event.programmerNames = std::move(record.programmerNames);
  return built;
}

void build_events(ReaderState& st, const AnalysisProgressReporter& reporter) {
  const std::uint64_t total = st.eventRecordsRead.size();
  report_analysis_stage(reporter, STAGE_EVENTS, 0, total);
  // A project holds a few hundred thousand references: they are told apart on the pool's workers,
  // and kept in the order first met, the order in which the project's tally meets their grades.
  st.uniqueRefs = unique_direct_refs(st.eventRecordsRead,
                                     pool_workers(DEFAULT_POOL_WORKERS, processor_count()));
  for (const EventFileRecord& record : st.eventRecordsRead) {
    for (const std::string& name : record.programmerNames)
      st.programmerNames.insert(name);
    st.summary.programmerSoundObjects += record.programmerSoundCount;
    st.summary.directAudioRefsTotal += record.directRefs.size();
    if (!record.banks.empty()) {
      ++st.summary.eventsWithBank;
    } else {
      ++st.summary.eventsWithoutBank;
    }
  }

  // Paths and names are resolved for runs of records side by side; the events then join the map
  // in record order, so that a path produced twice keeps the later event in the first one's place.
  std::vector<std::vector<BuiltEvent>> runs =
      map_runs(item_runs_for_pool(st.eventRecordsRead.size(), EVENT_RUN), [&](const ItemRun& run) {
        std::vector<BuiltEvent> built;
        built.reserve(run.end - run.begin);
        for (std::size_t i = run.begin; i < run.end; ++i)
          built.push_back(build_event(st.eventRecordsRead[i], st));
        return built;
      });
  st.events.reserve(st.eventRecordsRead.size());
  for (std::vector<BuiltEvent>& run : runs) {
    for (BuiltEvent& built : run) {
      if (built.missingFolder) ++st.summary.missingFolderCount;
      std::string path = built.event.path;
      st.events.insert_or_assign(std::move(path), std::move(built.event));
    }
  }
  report_analysis_stage(reporter, STAGE_EVENTS, total, total);
}

using Listing = std::expected<std::vector<DirectoryEntry>, std::string>;

[[nodiscard]] std::expected<void, std::string> check_references(
    ReaderState& st, const AnalysisProgressReporter& reporter, bool collectDates, Listing& listing,
    const CancelFlag& cancel) {
  std::vector<const std::string*> sorted;
  sorted.reserve(st.uniqueRefs.size());
  for (const std::string& id : st.uniqueRefs)
    sorted.push_back(&id);
  // The references are unique, so the pool's sort gives the one order.
  sort_on_pool(sorted, pool_workers(DEFAULT_POOL_WORKERS, processor_count()), SORT_RUN,
               [](const std::string* a, const std::string* b) { return *a < *b; });
  report_analysis_stage(reporter, STAGE_REFS, 0, sorted.size());
  const fs::path audioFileFolder = st.root / "Metadata" / "AudioFile";
  std::vector<AudioFileRead> reads(sorted.size());
  auto assets = map_item_runs(
      sorted.size(), FILE_RUN, analysis_stage_tick(reporter, STAGE_REFS, REFS_TICK, sorted.size()),
      [&](std::size_t i) {
        return read_audio_file_asset(*sorted[i], audioFileFolder, st.assets.assetKeys, cancel,
                                     &reads[i]);
      });
  if (auto failure = first_failure(assets)) return Failure(std::move(*failure));
  // Kept under the path the plan names these files by, so that it need not read them again.
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (reads[i].facts) {
      st.filesRead.add("Metadata/AudioFile/" + *sorted[i] + ".xml", *reads[i].facts);
    }
  }
  // The AudioFile files' dates, in the folder's listing's order, are gathered in a thread of their
  // own while the assets join their map.
  SideTask<std::expected<void, std::string>> dates;
  if (collectDates && listing) {
    dates = run_beside([&, audioFileFolder]() -> std::expected<void, std::string> {
      // The listing gave kinds alone. A regular file just read has its time from the open file's
      // own query; every other entry (a link, a file no event names, one that could not be read)
      // is queried now, as a listing queries it.
      std::unordered_map<std::string_view, double> readTimes;
      readTimes.reserve(sorted.size());
      for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (reads[i].modifiedMs) readTimes.emplace(*sorted[i], *reads[i].modifiedMs);
      }
      std::vector<std::size_t> unread;
      for (std::size_t k = 0; k < listing->size(); ++k) {
        DirectoryEntry& entry = (*listing)[k];
        if (!entry.readable()) continue;
        const std::string_view name = entry.name;
        if (!name.ends_with(".xml")) continue;
        const auto time = entry.kind == EntryKind::File && !entry.is_link
                              ? readTimes.find(name.substr(0, name.size() - 4))
                              : readTimes.end();
        if (time != readTimes.end()) {
          entry.modified_ms = time->second;
        } else {
          unread.push_back(k);
        }
      }
      query_listed_entries(audioFileFolder, *listing, unread, DEFAULT_POOL_WORKERS);
      st.audioFileDates.reserve(listing->size());
      for (const DirectoryEntry& entry : *listing) {
        if (!entry.readable()) continue;
        if (auto cancelled = check_cancelled(cancel); !cancelled) {
          return Failure(cancelled.error());
        }
        std::string name = entry.name;
        if (!name.ends_with(".xml")) continue;
        name.resize(name.size() - 4);
        st.audioFileDates.push_back(AudioFileDate{std::move(name), entry.modified_ms});
      }
      return {};
    });
  }
  st.audioFileAssets.reserve(sorted.size());
  for (auto& asset : assets) {
    if (!*asset) continue;
    AudioFileAsset& found = **asset;
    st.audioFileAssets.insert_or_assign(
        std::move(found.id), AudioFileAssetEntry{found.assetExists, std::move(found.assetPath)});
  }
  if (dates.valid()) return dates.get();
  return {};
}

// The progress records of work that runs ahead of its stage's turn, kept until that turn, so that
// the records arrive as they would from one thread running the stages one after another.
class HeldProgress {
 public:
  explicit HeldProgress(const AnalysisProgressReporter& reporter)
      : recorder_{hold_, reporter.label, reporter.stageCount, reporter.light} {
    if (reporter.callback) {
      hold_ = [this](Progress progress) {
        std::lock_guard guard(lock_);
        records_.push_back(std::move(progress));
      };
    }
  }
  HeldProgress(const HeldProgress&) = delete;
  HeldProgress& operator=(const HeldProgress&) = delete;

  // The reporter the work ahead reports to; safe to call from several threads.
  const AnalysisProgressReporter& recorder() const { return recorder_; }

  // Sends the held records in order. A cancel request met in these records' turn ends the analysis
  // there, as it would have when the stages ran then.
  [[nodiscard]] std::expected<void, std::string> send(const AnalysisProgressReporter& reporter,
                                                      const CancelFlag& cancel) {
    std::vector<Progress> records;
    {
      std::lock_guard guard(lock_);
      records.swap(records_);
    }
    for (Progress& record : records) {
      reporter.callback(std::move(record));
      if (auto cancelled = check_cancelled(cancel); !cancelled) {
        return Failure(cancelled.error());
      }
    }
    return {};
  }

 private:
  std::mutex lock_;
  std::vector<Progress> records_;
  ProgressCallback hold_;
  AnalysisProgressReporter recorder_;
};

// The stages that need nothing the stages before them build: the asset walk and the cache's
// listing (and, apart, the AudioFile folder's listing). Much of them is one thread's work, mostly
// waiting on the system, so they run beside the reading of folders, events and banks instead of
// after it; their progress records are held and sent in their own stage's turn.
struct SideScan {
  std::expected<void, std::string> assetsDone;
  AssetScan assets;
  CacheStemSet cacheStems;
};

struct AudioFileFolderScan {
  // With dates only: the folder's whole listing, with kinds alone.
  Listing listing = std::unexpected(std::string());
  // Without dates: how many AudioFile files the folder holds.
  std::uint64_t count = 0;
};

AudioFileFolderScan scan_audio_file_folder(const fs::path& root, bool collectDates) {
  AudioFileFolderScan scan;
  const fs::path folder = root / "Metadata" / "AudioFile";
  if (collectDates) {
    // Kinds alone: the files' times come with their reads, see check_references.
    scan.listing = list_directory_kinds(folder);
  } else {
    scan.count = count_xml_entries(folder);
  }
  return scan;
}

SideScan scan_beside(const fs::path& root, const AnalysisProgressReporter& recorder,
                     bool collectDates, const CancelFlag& cancel) {
  SideScan side;
  side.assetsDone = scan_assets(root, collectDates, cancel, recorder, side.assets);
  if (!side.assetsDone) return side;
  side.cacheStems = scan_cache(root, recorder);
  return side;
}

// Counts per status in the order each status was first met, without a map insert per reference.
class StatusTally {
 public:
  void add(std::string_view status) {
    for (auto& [seen, count] : counts_) {
      if (seen == status) {
        ++count;
        return;
      }
    }
    counts_.emplace_back(status, 1);
  }
  void write_to(CountMap& map) const {
    for (const auto& [status, count] : counts_)
      add_count(map, status, count);
  }

 private:
  std::vector<std::pair<std::string_view, std::uint64_t>> counts_;
};

void grade_references(ReaderState& st) {
  // The project's tally is one thread's pass over the unique references, taken beside the events'
  // grading; both only read the shared indexes.
  SideTask<StatusTally> projectTally = run_beside([&st] {
    StatusTally summary;
    for (const std::string& id : st.uniqueRefs) {
      summary.add(direct_ref_status(id, st.audioFileAssets, st.cacheStems));
    }
    return summary;
  });
  // Each event's grades are its own: runs of events are graded side by side, reading the shared
  // indexes only.
  map_runs(item_runs_for_pool(st.events.size(), EVENT_RUN), [&](const ItemRun& run) {
    for (auto it = st.events.begin() + static_cast<std::ptrdiff_t>(run.begin),
              end = st.events.begin() + static_cast<std::ptrdiff_t>(run.end);
         it != end; ++it) {
      EventRecord& event = it.value();
      event.directAudioAssets.reserve(event.directAudioRefs.size());
      StatusTally tally;
      for (const std::string& id : event.directAudioRefs) {
        auto asset = st.audioFileAssets.find(id);
        if (asset == st.audioFileAssets.end()) {
          tally.add(direct_ref_status(id, st.audioFileAssets, st.cacheStems));
          continue;
        }
        tally.add(asset->second.assetExists ? REF_METADATA_AND_ASSET_FILE
                                            : REF_METADATA_MISSING_ASSET_FILE);
        event.directAudioAssets.push_back(
            DirectAudioAsset{asset->second.assetExists, asset->second.assetPath, id});
      }
      tally.write_to(event.directAudioRefHealth);
    }
    return true;
  });
  projectTally.get().write_to(st.summary.directAudioRefHealth);
}

std::vector<double> time_samples(const ReaderState& st) {
  std::vector<double> samples;
  samples.reserve(st.eventRecordsRead.size() + st.audioFileDates.size() +
                  st.assets.assetTimes.size());
  for (const EventFileRecord& record : st.eventRecordsRead)
    samples.push_back(record.modifiedMs);
  for (const AudioFileDate& date : st.audioFileDates)
    samples.push_back(date.timeMs);
  samples.insert(samples.end(), st.assets.assetTimes.begin(), st.assets.assetTimes.end());
  return samples;
}

}  // namespace

std::expected<ProjectInventory, std::string> read_project_inventory(
    std::string_view project_path, std::string_view label, const ProgressCallback& callback,
    const InventoryOptions& options, const CancelFlag& cancel) {
  const bool light = options.light;
  const bool collectDates = options.collectDates;
  auto root = validate_project_folder(project_path);
  if (!root) return Failure(std::move(root.error()));

  // Outlives the state that points to it, and lives for this analysis alone.
  FileFactsRecord facts;
  ReaderState st;
  st.root = std::move(*root);
  if (collectDates && !light) st.facts = &facts;
  const AnalysisProgressReporter reporter{callback, std::string(label),
                                          light ? ANALYSIS_LIGHT_STAGE_COUNT : ANALYSIS_STAGE_COUNT,
                                          light};

  // Waited for on every way out (the future's end waits for its thread), so the side scan never
  // outlives what it borrows.
  HeldProgress sideRecords(reporter);
  HeldProgress tableRecords(reporter);
  HeldProgress eventRecords(reporter);
  SideTask<SideScan> beside;
  SideTask<AudioFileFolderScan> audioFileScan;
  if (!light) {
    beside = run_beside([&st, &sideRecords, collectDates, &cancel] {
      return scan_beside(st.root, sideRecords.recorder(), collectDates, cancel);
    });
    audioFileScan =
        run_beside([&st, collectDates] { return scan_audio_file_folder(st.root, collectDates); });
  }
  // The event folder's listing (thousands of names, listed and sorted in one thread) is taken while
  // the event folders are read.
  SideTask<std::vector<fs::path>> eventFiles =
      run_beside([&st] { return list_xml_files(st.root / "Metadata" / "Event"); });
  if (auto done = read_folders(st, reporter, cancel); !done) return Failure(done.error());
  if (auto done = read_event_index(st, eventFiles.get(), reporter, cancel); !done) {
    return Failure(done.error());
  }
  SideScan side;
  AudioFileFolderScan audioFiles;
  if (!light) {
    if (auto done = read_banks(st, reporter, cancel); !done) return Failure(done.error());
    // The AudioTables' folders and the events need nothing of the side scan, and nothing of each
    // other (the tables touch only their own records and key index): they are built while the side
    // scan ends, the tables in a thread of their own, and their records held for their turns.
    SideTask<std::expected<void, std::string>> tables = run_beside([&st, &tableRecords, &cancel] {
      return index_audio_tables(st.root, st.audioTables, st.audioTableKeyIndex, cancel,
                                tableRecords.recorder());
    });
    build_events(st, eventRecords.recorder());
    side = beside.get();
    if (auto sent = sideRecords.send(reporter, cancel); !sent) return Failure(sent.error());
    if (!side.assetsDone) return Failure(std::move(side.assetsDone.error()));
    st.assets = std::move(side.assets);
    st.cacheStems = std::move(side.cacheStems);
    const std::expected<void, std::string> tablesDone = tables.get();
    if (auto sent = tableRecords.send(reporter, cancel); !sent) return Failure(sent.error());
    if (!tablesDone) return Failure(tablesDone.error());
    if (auto sent = eventRecords.send(reporter, cancel); !sent) return Failure(sent.error());
  } else {
    build_events(st, reporter);
  }
  if (!light) {
    audioFiles = audioFileScan.get();
    if (auto done = check_references(st, reporter, collectDates, audioFiles.listing, cancel);
        !done) {
      return Failure(done.error());
    }
  }
  grade_references(st);

  std::optional<DateBaseline> baseline;
  std::optional<UserChanges> userChanges;
  if (!light) {
    const std::vector<double> samples = time_samples(st);
    baseline = compute_date_baseline(samples);
    if (baseline && collectDates) {
      UserChangeInputs inputs{*baseline,
                              st.eventRecordsRead,
                              st.audioFileDates,
                              st.assets.assetDates,
                              st.audioFileAssets,
                              st.assets.assetKeys,
                              st.audioTableKeyIndex,
                              st.root,
                              cancel,
                              st.facts};
      auto changes = collect_user_changes(inputs, st.events);
      if (!changes) return Failure(std::move(changes.error()));
      userChanges = std::move(*changes);
    }
  }

  ProjectSummary& summary = st.summary;
  if (!st.audioFileDates.empty()) {
    summary.audioFileMetadataCount = st.audioFileDates.size();
  } else if (!light) {
    summary.audioFileMetadataCount =
        collectDates ? count_xml_entries(st.root / "Metadata" / "AudioFile") : audioFiles.count;
  }
  summary.assetFileCount = st.assets.assetFileCount;
  summary.assetTotalBytes = st.assets.assetTotalBytes;
  summary.audioTableCount = st.audioTables.size();
  summary.bankCount = st.bankNameById.size();
  summary.cachePdcCount = st.cacheStems.size();
  summary.directAudioRefsUnique = st.uniqueRefs.size();
  summary.eventCount = st.events.size();
  summary.eventFolderCount = st.folderNodes.size();
  summary.eventPathsDuplicateCount = st.eventRecordsRead.size() - st.events.size();
  summary.uniqueProgrammerKeys = st.programmerNames.size();

  ProjectInventory inventory;
  inventory.label = std::string(label);
  // The folder's own bytes, so that a plan built from the inventory reaches it again.
  inventory.projectPath = st.root.native();
  inventory.readmeFmodVersion = read_readme_fmod_version(st.root);
  inventory.summary = std::move(summary);
  inventory.audioTables = std::move(st.audioTables);
  inventory.audioTableKeyIndex = std::move(st.audioTableKeyIndex);
  inventory.assetFileIndexByBasename = std::move(st.assets.assetFileIndexByBasename);
  inventory.baseline = baseline;
  inventory.userChanges = std::move(userChanges);
  inventory.events = std::move(st.events);
  st.filesRead.finish();
  inventory.filesRead = std::move(st.filesRead);
  // What the analysis built only for itself is freed while the caller goes on with the inventory.
  release_on_pool(std::make_tuple(std::move(st), std::move(side), std::move(audioFiles)));
  return inventory;
}

}  // namespace tolvaric::fmod
