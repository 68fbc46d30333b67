#include "fmod/plan/reference_check.h"

#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan/plan_progress.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/xml/well_formed.h"
#include "fmod/xml/xml_readers.h"
#include "support/unicode.h"

#include <algorithm>

namespace tolvaric::fmod {
namespace fs = std::filesystem;

void collect_file_stems(const std::vector<DirectoryEntry>& listing, TextSet& stems) {
  for (const DirectoryEntry& entry : listing) {
    if (!entry.readable()) continue;
    std::string name = entry.name;
    if (auto stem = strip_suffix_ignore_ascii_case(name, ".xml")) {
      stems.insert(std::move(*stem));
    } else {
      stems.insert(std::move(name));
    }
  }
}

TextSet collect_wanted_file_stems(const fs::path& folder, const TextSet& wanted) {
  TextSet stems;
  if (wanted.empty()) return stems;
  auto listing = list_directory_matching(folder, [&](std::string_view name) {
    // The stem as collect_file_stems cuts it.
    return wanted.contains(
        strip_suffix_ignore_ascii_case(name, ".xml").value_or(std::string(name)));
  });
  if (listing) collect_file_stems(*listing, stems);
  return stems;
}

std::vector<ObjectReference> drop_resolved_references(std::vector<ObjectReference> references,
                                                      const ObjectIdSet& known,
                                                      const TextSet* audio_file_stems) {
  std::erase_if(references, [&](const ObjectReference& reference) {
    if (known.contains(reference.id)) return true;
    return reference.relationship == "audioFile" && audio_file_stems != nullptr &&
           audio_file_stems->contains(reference.id);
  });
  return references;
}

namespace {

// Events whose references are looked up in the target's ids by one pool task.
constexpr std::size_t DROP_BATCH = 256;

// What an event's donor file points at, before the target's ids are known.
struct EventPointers {
  std::vector<ObjectReference> references;
  std::optional<std::string> outputBus;
  bool wellFormed = true;
};

[[nodiscard]] std::expected<EventPointers, std::string> read_event_pointers(
    const std::string& event_path, const ReferenceCheckShared& shared) {
  if (auto cancelled = check_cancelled(*shared.cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  const EventRecord& event = shared.donor->events.at(event_path);
  auto file = shared.donorPaths != nullptr ? shared.donorPaths->resolve(event.file)
                                           : resolve_project_path(shared.donorRoot, event.file);
  if (!file) return std::unexpected(file.error());
  auto text = read_text_lossy(*file);
  if (!text) return std::unexpected(path_to_string(*file) + ": " + text.error());
  return EventPointers{collect_external_references(*text, true), event_output_bus(*text),
                       is_well_formed_xml(*text)};
}

std::optional<EventReferenceCheck> missing_pointers(const std::string& event_path,
                                                    EventPointers pointers,
                                                    const ReferenceCheckShared& shared) {
  std::vector<ObjectReference> missing = drop_resolved_references(
      std::move(pointers.references), *shared.targetObjectIds, shared.donorAudioFileStems);
  std::optional<std::string> bus = std::move(pointers.outputBus);
  if (bus && shared.targetObjectIds->contains(*bus)) bus.reset();
  if (missing.empty() && !bus) return std::nullopt;
  return EventReferenceCheck{event_path, std::move(missing), std::move(bus)};
}

}  // namespace

std::expected<ReferenceStage, std::string> run_reference_stage(
    const std::vector<std::string>& transplant_events, const ProjectInventory& target,
    const ProjectInventory& donor, const ProgressCallback& progress, const CancelFlag& cancel,
    const ProjectPathResolver* plan_donor_paths) {
  const std::uint64_t total = transplant_events.size();
  report_plan_progress(progress, PLAN_REFERENCES_KEY, PLAN_REFERENCES_PHASE, 1, 0, total);
  ReferenceStage stage;
  if (transplant_events.empty()) return stage;

  // The target's ids are collected while the donor's event files are read: both are mostly
  // waiting on the file system, and only the comparison after the reads needs the ids. The ids'
  // failure still comes before any event's.
  const fs::path target_root = path_from_text(target.projectPath);
  auto target_ids = run_beside([&] { return collect_project_object_ids(target_root, cancel); });
  const fs::path donor_root = path_from_text(donor.projectPath);

  std::optional<ProjectPathResolver> own_donor_paths;
  if (plan_donor_paths == nullptr) own_donor_paths.emplace(donor_root);
  const ProjectPathResolver& donor_paths =
      plan_donor_paths != nullptr ? *plan_donor_paths : *own_donor_paths;
  // Reading an event's pointers looks at neither set; both are in place before the comparison.
  TextSet stems;
  ReferenceCheckShared shared{&donor, donor_root, &stage.targetObjectIds,
                              &stems, &cancel,    &donor_paths};
  auto pointers = parallel_map(
      transplant_events, DEFAULT_POOL_WORKERS,
      [&](std::size_t done) { plan_references_tick(total, progress, done); },
      [&](const std::string& path) { return read_event_pointers(path, shared); });

  auto ids = target_ids.get();
  if (!ids) return std::unexpected(ids.error());
  stage.targetObjectIds = std::move(*ids);
  stage.targetIdsCollected = true;

  // The donor's AudioFile names are asked only about the audio files the target lacks, up to the
  // first event that fails (nothing after it is compared): the answer for those is all the
  // comparison reads, and the folder holds tens of thousands of names. The references the target
  // holds go first, so that each is looked up once; dropping them before the others keeps what
  // drop_resolved_references keeps, in its order.
  std::size_t compared = 0;
  while (compared < pointers.size() && pointers[compared])
    ++compared;
  // Tens of thousands of lookups in the target's ids: on the pool, each event's own list.
  for_each_batch(compared, DEFAULT_POOL_WORKERS, DROP_BATCH, PoolProgress{},
                 [&](std::size_t begin, std::size_t end) {
                   for (std::size_t i = begin; i < end; ++i) {
                     EventPointers& read = *pointers[i];
                     if (!read.wellFormed) continue;
                     read.references = drop_resolved_references(std::move(read.references),
                                                                stage.targetObjectIds, nullptr);
                   }
                 });
  TextSet wanted;
  for (std::size_t i = 0; i < compared; ++i) {
    if (!pointers[i]->wellFormed) continue;
    for (const ObjectReference& reference : pointers[i]->references) {
      if (reference.relationship == "audioFile") wanted.insert(reference.id);
    }
  }
  stems = collect_wanted_file_stems(donor_root / "Metadata" / "AudioFile", wanted);

  for (std::size_t i = 0; i < transplant_events.size(); ++i) {
    if (!pointers[i]) return std::unexpected(pointers[i].error());
    if (!pointers[i]->wellFormed) {
      stage.malformedEvents.push_back(transplant_events[i]);
      continue;
    }
    std::optional<EventReferenceCheck> check =
        missing_pointers(transplant_events[i], std::move(*pointers[i]), shared);
    if (!check) continue;
    if (check->missingOutputBus)
      stage.outputBusByEvent[check->eventPath] = *check->missingOutputBus;
    if (!check->missingReferences.empty()) {
      stage.missingReferencesByEvent[check->eventPath] = std::move(check->missingReferences);
    }
  }
  return stage;
}

std::string id_needle(std::string_view id) {
  return "id=\"" + std::string(id) + "\"";
}

std::vector<IdNeedle> keys_not_in_set(const std::set<std::string>& ids, const ObjectIdSet& known) {
  std::vector<IdNeedle> needles;
  for (const std::string& id : ids) {
    if (!known.contains(id)) needles.push_back({id, id_needle(id)});
  }
  return needles;
}

std::vector<std::size_t> indices_containing(const std::vector<IdNeedle>& needles,
                                            std::string_view text) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < needles.size(); ++i) {
    if (text.find(needles[i].needle) != std::string_view::npos) found.push_back(i);
  }
  return found;
}

NeedleIndex::NeedleIndex(const std::vector<IdNeedle>& needles) : needles_(&needles) {
  for (std::size_t i = 0; i < needles.size(); ++i) {
    if (needles[i].id.find('"') == std::string::npos) {
      by_id_.emplace(needles[i].id, i);
    } else {
      quoted_.push_back(i);
    }
  }
}

std::vector<std::size_t> NeedleIndex::find_in(std::string_view text) const {
  // Every occurrence of a needle starts with id=" and its id runs to the next quote (ids without
  // a quote), so one pass over those openings finds what a search per needle would find.
  std::vector<std::size_t> found;
  constexpr std::string_view opening = "id=\"";
  for (std::size_t at = text.find(opening); at != std::string_view::npos;
       at = text.find(opening, at + 1)) {
    const std::size_t start = at + opening.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos) break;
    if (auto it = by_id_.find(text.substr(start, end - start)); it != by_id_.end()) {
      found.push_back(it->second);
    }
  }
  for (std::size_t i : quoted_) {
    if (text.find((*needles_)[i].needle) != std::string_view::npos) found.push_back(i);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

std::expected<std::vector<std::size_t>, std::string> find_ids_in_event_file(
    const fs::path& file, const NeedleIndex& needles, const CancelFlag& cancel) {
  if (auto cancelled = check_cancelled(cancel); !cancelled) {
    return std::unexpected(cancelled.error());
  }
  auto text = read_text_lossy(file);
  if (!text) return std::vector<std::size_t>{};
  return needles.find_in(*text);
}

std::expected<IdSearch, std::string> search_ids_in_event_files(
    const std::set<std::string>& needed_ids, const fs::path& donor_root,
    const fs::path& target_root, const CancelFlag& cancel) {
  IdSearch search;
  if (needed_ids.empty()) return search;
  auto donor_ids = collect_project_object_ids(donor_root, cancel);
  if (!donor_ids) return std::unexpected(donor_ids.error());
  const std::vector<IdNeedle> needles = keys_not_in_set(needed_ids, *donor_ids);
  if (needles.empty()) return search;

  const std::vector<fs::path> files = list_xml_files(donor_root / "Metadata" / "Event");
  const NeedleIndex index(needles);
  auto found = parallel_map(files, DEFAULT_POOL_WORKERS, PoolProgress{}, [&](const fs::path& file) {
    return find_ids_in_event_file(file, index, cancel);
  });
  std::vector<std::optional<std::string>> defining_file(needles.size());
  for (std::size_t f = 0; f < files.size(); ++f) {
    if (!found[f]) return std::unexpected(found[f].error());
    for (std::size_t index : *found[f]) {
      if (!defining_file[index]) defining_file[index] = files[f].filename().native();
    }
  }

  std::vector<std::string> resolved;
  for (std::size_t i = 0; i < needles.size(); ++i) {
    const IdNeedle& needle = needles[i];
    if (!defining_file[i]) {
      resolved.push_back(needle.id);
      continue;
    }
    const std::string& name = *defining_file[i];
    auto target_text = read_text_lossy(target_root / "Metadata" / "Event" / name);
    if (!target_text) {
      std::string event_id = name.ends_with(".xml") ? name.substr(0, name.size() - 4) : name;
      search.containingEventIds[needle.id] = std::move(event_id);
    } else if (target_text->find(needle.needle) != std::string::npos) {
      resolved.push_back(needle.id);
      search.targetEventFileIds.push_back(needle.id);
    }
  }
  // needles come from an ordered set, so both lists are already in byte order
  search.inEventFileIds.insert(resolved.begin(), resolved.end());
  return search;
}

void retain_unresolved_references(std::vector<ObjectReference>& references, const TextSet& ids) {
  std::erase_if(references,
                [&](const ObjectReference& reference) { return ids.contains(reference.id); });
}

}  // namespace tolvaric::fmod
