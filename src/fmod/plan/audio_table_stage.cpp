/*
 * Plans which donor audio files go into the target's AudioTables, by two separate routes. The key
 * route lists one lookup per programmer key and target table, searches the donor for each on a
 * thread pool, then goes through the results in list order on the calling thread, the only one
 * that writes to the plan context and the counters. The changed-file route starts from the files
 * the user changed and looks for the tables that should take them, recording what cannot be placed
 * as left behind. Both turn a source into an operation request and hand it to the plan registry,
 * and both stop at the first error or cancel.
 */
#include "fmod/plan/audio_table_stage.h"

#include "fmod/analyze/file_walk.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/audio_table_targets.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/project_files/project_paths.h"
#include "support/message_catalogue.h"
#include "support/unicode.h"

#include <algorithm>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

namespace {

// The first three reasons go with planned operations, the last three with skipped items.
constexpr std::string_view REASON_REPLACES = messages::AUDIO_TABLE_REPLACES_REASON;
constexpr std::string_view REASON_CREATES = messages::AUDIO_TABLE_CREATES_REASON;
constexpr std::string_view REASON_CHANGED = messages::AUDIO_TABLE_CHANGED_REASON;
constexpr std::string_view REASON_NO_TABLE = messages::NO_TABLE_REASON;
constexpr std::string_view REASON_NO_SOURCE = messages::NO_SOURCE_REASON;
constexpr std::string_view REASON_AMBIGUOUS = messages::AMBIGUOUS_SOURCE_REASON;

// The first candidate that passed in one step of the search. When `ambiguous` is set, others
// passed too, and the candidate serves only to decide whether the key is left alone, not as a file
// to copy.
struct FoundSource {
  SourceCandidate candidate;
  bool ambiguous = false;
};

using Probe = std::expected<std::optional<SourceCandidate>, std::string>;
using Search = std::expected<std::optional<FoundSource>, std::string>;

// One programmer key of one event, with one of the target's tables for it (none when the target
// has none): the stage's unit of work, in the events' and keys' order.
struct Lookup {
  // Borrowed from the input's event list. The address also marks where one event's lookups end in
  // run(), so it must point at the list's element and not at a copy.
  const std::string* path = nullptr;
  const EventRecord* donorEvent = nullptr;
  // Held by value because the key list it comes from lives for only one turn of the loop in run().
  std::string key;
  std::optional<AudioTableTarget> target;
  bool firstOfKey = false;  // the key's first lookup: the key is counted there
};

// What a lookup's search gave, and the probe of the destination of an unambiguous source.
struct Found {
  // A search ends in an error, in no source, or in a source. It starts as "no source", which is
  // what a lookup without a target table returns.
  Search search = std::optional<FoundSource>{};
  std::optional<DestinationProbe> destination;
};

// An empty target extension sets no condition, so any format passes. Otherwise the caller must
// pass it already lower-cased, as only the path's extension is lowered here.
bool extension_passes(const std::string& target_extension, std::string_view path) {
  return target_extension.empty() || file_extension_lower(path) == target_extension;
}

// The donor's basename index looked up without letter case: the index keeps each file's own
// case, while the key's base name is lower-cased.
class BasenameLookup {
 public:
  // Names that differ only in case share one list: the files under "Hello" and "hello" are both
  // found by "hello". The list holds pointers into the index, which must therefore outlive this
  // object and stay unchanged.
  explicit BasenameLookup(const AssetBasenameIndex& index) {
    for (const auto& [base, entries] : index) {
      auto& list = by_lower_[to_lower_unicode(base)];
      for (const AssetBasenameEntry& entry : entries)
        list.push_back(&entry);
    }
  }
  // Expects a name that is already lower-cased; an unknown name gives null, not an empty list.
  const std::vector<const AssetBasenameEntry*>* find(const std::string& lower_base) const {
    auto it = by_lower_.find(lower_base);
    return it == by_lower_.end() ? nullptr : &it->second;
  }

 private:
  OrderedMap<std::string, std::vector<const AssetBasenameEntry*>> by_lower_;
};

// Carries out the key route for one call. The constructor prepares everything the workers read,
// and run() then builds the lookups, searches them in parallel and plans the results in order.
class KeyStage {
 public:
  KeyStage(const AudioTableKeyStageInput& input, PlanBuildContext& context,
           AudioTableCounters& counters)
      : in_(input),
        context_(context),
        counters_(counters),
        donor_root_(path_from_text(input.donor->projectPath)),
        donor_paths_(plan_donor_paths(context, donor_root_)),
        target_paths_(plan_target_paths(context)),
        basenames_(input.donor->assetFileIndexByBasename) {
    const auto& changes = input.donor->userChanges;
    // The set is created even when no table file changed. An empty set means "nothing changed,
    // keep the existing files", while no set at all means the rule does not apply, for instance
    // because the file dates are unknown.
    if (changes && input.scope->onlyChanges && changes->assetDatesKnown) {
      changed_table_files_.emplace();
      for (const ChangedTableFile& file : changes->tableFiles) {
        // Lower-cased to match the test in left_to_changed_files, which lowers the source path
        // before looking it up.
        changed_table_files_->insert(to_lower_unicode(file.file));
      }
    }
  }

  // The donor sources are searched, and the destinations probed, on the pool: each search is a
  // few file probes, hundreds of them in a row on one thread. What the searches found is then
  // taken in the events' order, so the plan is the one a single thread makes.
  [[nodiscard]] std::expected<void, std::string> run() {
    std::vector<Lookup> lookups;
    for (const std::string& path : *in_.events) {
      if (auto cancelled = check_cancelled(*in_.cancel); !cancelled) return cancelled;
      const EventRecord& donor_event = in_.donor->events.at(path);
      // When the events themselves are brought, the donor's keys count; otherwise the keys are
      // those the target's own event names, and the path must then exist in the target as well.
      const std::vector<std::string> keys = in_.scope->includeEvents
                                                ? unique_programmer_keys(donor_event)
                                                : in_.target->events.at(path).programmerNames;
      for (const std::string& key : keys) {
        std::vector<AudioTableTarget> targets = key_targets(*in_.target, *in_.donor, key);
        if (targets.empty()) {
          // A key without a table still gets a lookup, so that it is counted and reported as
          // skipped at its place in the order.
          lookups.push_back(Lookup{&path, &donor_event, key, std::nullopt, true});
          continue;
        }
        // Only the first table's lookup counts the key: one key with two tables adds 1 to
        // `programmerKeys` and 2 to `tableTargets`.
        bool first = true;
        for (AudioTableTarget& target : targets) {
          lookups.push_back(Lookup{&path, &donor_event, key, std::move(target), first});
          first = false;
        }
      }
    }
    // The result at index i belongs to the lookup at index i, and the loop below relies on that.
    // `lookups` must not change while the workers hold references into it.
    std::vector<Found> found =
        parallel_map(lookups, DEFAULT_POOL_WORKERS, PoolProgress{},
                     [this](const Lookup& lookup) { return find_source(lookup); });

    const std::string* event = nullptr;
    for (std::size_t i = 0; i < lookups.size(); ++i) {
      const Lookup& lookup = lookups[i];
      // The lookups of one event are adjacent, so a new address means a new event, and cancelling
      // is checked once for each.
      if (lookup.path != event) {
        event = lookup.path;
        if (auto cancelled = check_cancelled(*in_.cancel); !cancelled) return cancelled;
      }
      if (lookup.firstOfKey) counters_.programmerKeys += 1;
      if (!lookup.target) {
        skip(SkipCode::TargetKeyMissing, *lookup.path, lookup.key, REASON_NO_TABLE, std::nullopt);
        counters_.skippedMissingTargetKey += 1;
        continue;
      }
      // An error ends the stage here; operations and skipped items added for earlier lookups stay
      // in the context.
      if (auto done = plan_target(lookup, std::move(found[i])); !done) return done;
    }
    return {};
  }

 private:
  void skip(SkipCode code, const std::string& path, const std::string& key, std::string_view reason,
            std::optional<std::string> directory) {
    context_.skipped.push_back(
        SkippedItem{code, path, key, std::string(reason), std::move(directory)});
  }

  // The first passing candidate, ambiguous when more than one passed.
  static std::optional<FoundSource> first_of(std::vector<SourceCandidate>& passing) {
    // Moves the first candidate out, so the list must not be used afterwards. With two passing
    // files the first is returned and marked ambiguous; with none the result is empty and the
    // search can go on.
    if (passing.empty()) return std::nullopt;
    return FoundSource{std::move(passing.front()), passing.size() > 1};
  }

  // Tries four places, from the closest match to the loosest: the donor's entries for the key in
  // the same source folder, a single entry for the key in any folder, an asset with the key's base
  // name under that folder, and the event's direct audio assets. The first place that settles the
  // matter wins, so the order of the steps decides which file is planned. A probe error ends the
  // search at once and is not treated as "not found".
  [[nodiscard]] Search search_source(const std::string& key, const AudioTableTarget& target,
                                     const EventRecord& donor_event) const {
    // Without an existing file in the table there is no format to keep, and the empty extension
    // lets every format through.
    const std::string target_extension = target.file ? file_extension_lower(*target.file) : "";
    const std::string source_key = asset_relative_path(target.sourceDirectory);
    const std::vector<AudioTableKeyEntry>* entries = nullptr;
    if (auto it = in_.donor->audioTableKeyIndex.find(key);
        it != in_.donor->audioTableKeyIndex.end()) {
      entries = &it->second;
    }

    // Adds the file to `passing` if the probe yields a candidate and its format fits. A file that
    // yields none, or has the wrong format, is passed over without an error.
    auto probe_into = [&](std::string_view relative, SourceKind kind,
                          std::vector<SourceCandidate>& passing,
                          bool check_extension) -> std::expected<void, std::string> {
      Probe probe = source_file_candidate(*donor_paths_, relative, kind);
      if (!probe) return std::unexpected(probe.error());
      if (!*probe) return {};
      if (check_extension && !extension_passes(target_extension, (*probe)->sourceRelativePath)) {
        return {};
      }
      passing.push_back(std::move(**probe));
      return {};
    };

    if (entries) {
      std::vector<SourceCandidate> same_source;
      for (const AudioTableKeyEntry& entry : *entries) {
        if (asset_relative_path(entry.sourceDirectory) != source_key) continue;
        if (auto r =
                probe_into(entry.file, SourceKind::DonorAudioTableSameSource, same_source, true);
            !r) {
          return std::unexpected(r.error());
        }
      }
      // Several hits in the same folder also end the search, as an ambiguous source; the looser
      // steps are not used to break the tie.
      if (auto found = first_of(same_source)) return found;

      std::vector<SourceCandidate> unique_key;
      for (const AudioTableKeyEntry& entry : *entries) {
        if (auto r = probe_into(entry.file, SourceKind::DonorAudioTableUniqueKey, unique_key, true);
            !r) {
          return std::unexpected(r.error());
        }
      }
      // Here two or more hits are not reported as ambiguous. They show only that the key alone
      // does not decide, and the search goes on with the base name.
      if (unique_key.size() == 1) return FoundSource{std::move(unique_key.front()), false};
    }

    const std::string base =
        to_lower_unicode(base_name_without_suffix(normalize_relative_path(key), ""));
    std::string folder = source_key;
    // The folder test below expects the slash right after the folder name, so a trailing one has
    // to go first. With "Voice/" the character tested in "Voice/a.wav" would be "a", and the file
    // would be missed.
    while (folder.ends_with('/'))
      folder.pop_back();
    if (const auto* assets = basenames_.find(base)) {
      std::vector<SourceCandidate> same_folder;
      for (const AssetBasenameEntry* entry : *assets) {
        if (!target_extension.empty() && entry->extension != target_extension) continue;
        const std::string n = normalize_relative_path(entry->relativePath);
        // Accepts the folder itself or a path below it. The slash test keeps out siblings that
        // share a prefix: for "Voice", "Voice/a.wav" passes and "Voices/a.wav" does not.
        if (n != folder &&
            !(n.size() > folder.size() && n.starts_with(folder) && n[folder.size()] == '/')) {
          continue;
        }
        // The extension was already compared above, so the probe does not check it again. The
        // index path lacks the "Assets/" prefix that the probe needs.
        if (auto r = probe_into("Assets/" + entry->relativePath,
                                SourceKind::DonorAssetSameSourceBasename, same_folder, false);
            !r) {
          return std::unexpected(r.error());
        }
      }
      if (auto found = first_of(same_folder)) return found;
    }

    std::vector<SourceCandidate> direct;
    for (const DirectAudioAsset& asset : donor_event.directAudioAssets) {
      // Assets recorded as absent or in another format are dropped before the name comparison and
      // the file probe.
      if (!asset.assetExists || !extension_passes(target_extension, asset.assetPath)) continue;
      if (to_lower_unicode(base_name_without_suffix(asset.assetPath, target_extension)) != base) {
        continue;
      }
      if (auto r =
              probe_into("Assets/" + asset.assetPath, SourceKind::DonorDirectAsset, direct, false);
          !r) {
        return std::unexpected(r.error());
      }
    }
    // The last place to look: an empty result here becomes the "no source" skip in plan_target.
    return first_of(direct);
  }

  // The destination of a found source in the target's table.
  static std::string destination_of(const Lookup& lookup, const FoundSource& source) {
    return audio_table_destination_path(*lookup.target, lookup.key,
                                        source.candidate.sourceRelativePath);
  }

  // Whether the key's existing file in the target's table stays as it is: in scope "changes" with
  // the file dates known, a source under Assets that is not among the user's changed table files
  // does not replace it.
  bool left_to_changed_files(const Lookup& lookup, const FoundSource& source) const {
    // Each condition must hold for the file to be kept. An event new to the target, a table
    // without a file for the key, or a source outside Assets makes this false, and planning goes
    // on as usual.
    return changed_table_files_ && in_.target->events.contains(*lookup.path) &&
           lookup.target->file && strip_assets_prefix(source.candidate.sourceRelativePath) &&
           !changed_table_files_->contains(to_lower_unicode(source.candidate.sourceRelativePath));
  }

  // On a worker: the search for the source, and the probe of its destination. Reads only what
  // the stage holds still.
  Found find_source(const Lookup& lookup) const {
    Found found;
    if (!lookup.target) return found;
    // Checked for each lookup so that a cancel drains the queue quickly. The error travels as the
    // search result and is returned by the ordered loop.
    if (auto cancelled = check_cancelled(*in_.cancel); !cancelled) {
      found.search = std::unexpected(cancelled.error());
      return found;
    }
    found.search = search_source(lookup.key, *lookup.target, *lookup.donorEvent);
    // The destination is probed exactly when plan_target will go on to plan the file. Both must
    // keep the same conditions, because plan_target reads the probe without testing that it is
    // there.
    if (found.search && *found.search && !(*found.search)->ambiguous &&
        !left_to_changed_files(lookup, **found.search)) {
      found.destination = probe_destination(*target_paths_, destination_of(lookup, **found.search));
    }
    return found;
  }

  // Turns one search result into an operation, a skipped item or nothing. It runs on the calling
  // thread only, since it changes the context and the counters.
  [[nodiscard]] std::expected<void, std::string> plan_target(const Lookup& lookup, Found&& found) {
    const std::string& path = *lookup.path;
    const std::string& key = lookup.key;
    const AudioTableTarget& target = *lookup.target;
    counters_.tableTargets += 1;
    if (!found.search) return std::unexpected(found.search.error());
    if (!*found.search) {
      skip(SkipCode::DonorSourceMissing, path, key, REASON_NO_SOURCE, target.sourceDirectory);
      counters_.skippedMissingDonorSource += 1;
      return {};
    }
    const FoundSource& source = **found.search;
    // Leaves no skipped item, as the existing file simply stays. It comes before the ambiguity
    // test, so a key that is left alone is not reported as ambiguous either.
    if (left_to_changed_files(lookup, source)) return {};
    if (source.ambiguous) {
      skip(SkipCode::DonorSourceAmbiguous, path, key, REASON_AMBIGUOUS, target.sourceDirectory);
      counters_.skippedAmbiguousSource += 1;
      return {};
    }
    // The destination is worked out again from the same lookup and source, so it is the path that
    // the worker probed.
    OperationRequest request =
        new_operation_request(destination_of(lookup, source), path, OperationKind::AudioTableFile,
                              target.file ? REASON_REPLACES : REASON_CREATES, source.candidate);
    request.programmerKey = key;
    request.targetAudioTableId = target.audioTableId;
    request.targetBank = target.bank;
    request.targetBankId = target.bankId;
    request.targetSourceDirectory = target.sourceDirectory;
    // Passes on the worker's probe, so the destination is not probed here a second time.
    auto added = add_plan_operation(context_, std::move(request), std::move(*found.destination));
    if (!added) return std::unexpected(added.error());
    return {};
  }

  // The input, context and counters are borrowed and must outlive the stage, as must the donor
  // inventory that `basenames_` points into.
  const AudioTableKeyStageInput& in_;
  PlanBuildContext& context_;
  AudioTableCounters& counters_;
  // Must stay declared before `donor_paths_`: members are initialised in declaration order, and
  // the resolver is made from this path.
  fs::path donor_root_;
  // The stage's lookups of donor sources and target destinations share these, so each folder on
  // the way is looked at once per run.
  const std::shared_ptr<const ProjectPathResolver> donor_paths_;
  const std::shared_ptr<const ProjectPathResolver> target_paths_;
  BasenameLookup basenames_;
  std::optional<std::unordered_set<std::string>> changed_table_files_;
};

}  // namespace

// Without a usable table, and outside the AudioTable scope, the list stays empty and the key stage
// has nothing to do.
std::vector<std::string> key_stage_events(
    const PlanScope& scope, const std::vector<std::string>& candidates,
    const std::vector<std::string>& audio_table_candidates, bool usable_target_table,
    const ProjectInventory& donor,
    const OrderedMap<std::string, std::vector<std::string>>& missing_descriptions,
    const std::vector<std::string>& brought_created_events) {
  std::vector<std::string> events;
  if (scope.scope == MigrationScope::AudioTable) {
    events = audio_table_candidates;
  } else if (usable_target_table) {
    events = events_with_programmer_sound(candidates, donor);
  }
  // Runs before the brought events are appended, so those are not filtered by missing references.
  std::erase_if(events,
                [&](const std::string& path) { return missing_descriptions.contains(path); });
  if (usable_target_table) {
    for (const std::string& path : brought_created_events) {
      if (has_programmer_sound(donor.events.at(path))) events.push_back(path);
    }
  }
  return events;
}

// The stage exists only during this call, which is what lets it hold references to the arguments.
std::expected<void, std::string> plan_audio_table_keys(const AudioTableKeyStageInput& input,
                                                       PlanBuildContext& context,
                                                       AudioTableCounters& counters) {
  return KeyStage(input, context, counters).run();
}

// Goes through the user's changed files one by one on the calling thread. A file is planned into
// each matching table of a fitting format; with no matching table it goes along with its bank if
// that bank is new to the target, and is otherwise recorded as left behind.
std::expected<void, std::string> plan_changed_table_files(
    const ProjectInventory& target, const ProjectInventory& donor,
    const NormalizedEventSelection& selection, const TextSet& present_ids, const CancelFlag& cancel,
    PlanBuildContext& context, std::vector<LeftBehindItem>& left_behind) {
  if (!donor.userChanges) return {};
  // Leaving out audio, or choosing by event folders, makes this a successful no-op.
  if (leave_out_contains(selection, "audio") || selection.mode == SelectionMode::EventFolders)
    return {};
  const fs::path donor_root = path_from_text(donor.projectPath);
  const fs::path target_root = path_from_text(target.projectPath);
  const std::shared_ptr<const ProjectPathResolver> donor_resolver =
      plan_donor_paths(context, donor_root);
  const std::shared_ptr<const ProjectPathResolver> target_resolver = plan_target_paths(context);
  const ProjectPathResolver& donor_paths = *donor_resolver;
  const ProjectPathResolver& target_paths = *target_resolver;
  for (const ChangedTableFile& changed : donor.userChanges->tableFiles) {
    if (auto cancelled = check_cancelled(cancel); !cancelled) return cancelled;
    // With a bank selection, a file counts if its bank is chosen by id or by name; one match is
    // enough. The selection's lists must hold keys in the form normalize_path_key gives.
    if (selection.mode == SelectionMode::Banks) {
      const std::string id_key = normalize_path_key(changed.bankId);
      const std::string name_key = normalize_path_key(changed.bank);
      const bool by_id = std::find(selection.bankIds.begin(), selection.bankIds.end(), id_key) !=
                         selection.bankIds.end();
      const bool by_name = std::find(selection.bankNames.begin(), selection.bankNames.end(),
                                     name_key) != selection.bankNames.end();
      if (!by_id && !by_name) continue;
    }
    Probe source =
        source_file_candidate(donor_paths, changed.file, SourceKind::DonorAudioTableChanged);
    if (!source) return std::unexpected(source.error());
    // A changed file that yields no candidate is passed over without a left-behind entry.
    if (!*source) continue;
    const SourceCandidate& candidate = **source;
    auto left = [&](LeftBehindReason reason) {
      left_behind.push_back(
          LeftBehindItem{"AudioTable", changed.key, changed.file, reason, {}, false});
    };

    const std::vector<AudioTableTarget> targets = matching_audio_tables(target, changed);
    for (const AudioTableTarget& table : targets) {
      // The format is judged table by table, so one file can be planned into one table and left
      // behind for another. A table without a file for the key, or with a file that has no
      // extension, takes any format.
      if (table.file) {
        const std::string wanted = file_extension_lower(*table.file);
        if (!wanted.empty() && wanted != file_extension_lower(candidate.sourceRelativePath)) {
          left(LeftBehindReason::OtherFormat);
          continue;
        }
      }
      // The event path is empty because a changed table file is planned for its own sake, not for
      // an event.
      OperationRequest request = new_operation_request(
          audio_table_destination_path(table, changed.key, candidate.sourceRelativePath), "",
          OperationKind::AudioTableFile, REASON_CHANGED, candidate);
      request.programmerKey = changed.key;
      request.targetAudioTableId = table.audioTableId;
      request.targetBank = table.bank;
      request.targetBankId = table.bankId;
      request.targetSourceDirectory = table.sourceDirectory;
      if (auto added = add_plan_operation(context, request, target_paths); !added) {
        return std::unexpected(added.error());
      }
    }
    // A matching table settles the file even if its format ruled it out, so the file is not also
    // tried through its bank or reported a second time.
    if (!targets.empty()) continue;

    bool bank_comes_along = false;
    // The id is checked as a file stem before it becomes part of a path.
    if (present_ids.contains(changed.bankId) && is_safe_object_file_stem(changed.bankId)) {
      std::error_code error;
      const fs::path bank_file = target_root / "Metadata" / "Bank" / (changed.bankId + ".xml");
      // The bank is new if the target has no file for it yet. The overload with an error code does
      // not throw, and a failed check counts as "no file".
      bank_comes_along = !fs::is_regular_file(bank_file, error);
    }
    if (bank_comes_along) {
      // The target has no table to describe yet, so the file keeps its donor path and the table
      // fields stay unset.
      OperationRequest request =
          new_operation_request(normalize_relative_path(changed.file), "",
                                OperationKind::AudioTableFile, REASON_CHANGED, candidate);
      if (auto added = add_plan_operation(context, request, target_paths); !added) {
        return std::unexpected(added.error());
      }
    } else {
      left(LeftBehindReason::NoTable);
    }
  }
  return {};
}

}  // namespace tolvaric::fmod
