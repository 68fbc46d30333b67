/*
 * Reads the donor's object files into one index that the later user-object passes can query. The
 * files are listed first, read in parallel, and then added on the calling thread. The id search
 * comes between the last two functions: the indexed reference ids must be collected before it
 * runs, and its findings are stored in the index afterwards.
 */
#include "fmod/plan/donor_object_scan.h"

#include "fmod/mod/pool.h"
#include "fmod/project_files/metadata_files.h"

namespace tolvaric::fmod {

namespace fs = std::filesystem;

void pair_kind_with_files(std::string_view kind, const std::vector<fs::path>& files,
                          std::vector<UserObjectScanItem>& items) {
  for (const fs::path& file : files)
    items.push_back({std::string(kind), file});
}

std::vector<UserObjectScanItem> user_object_scan_items(const fs::path& donor_root) {
  std::vector<UserObjectScanItem> items;
  for (const std::string_view kind : USER_OBJECT_SCAN_FOLDERS)
    pair_kind_with_files(kind, list_xml_files(donor_root / "Metadata" / std::string(kind)), items);
  return items;
}

std::expected<std::optional<UserObjectFile>, std::string> scan_user_object_file(
    const UserObjectScanItem& item, const fs::path& donor_root, const DateBaseline& baseline,
    const CancelFlag& cancel) {
  // The flag is tested before every file, so after a cancel request the items still waiting end
  // without reading anything.
  if (auto running = check_cancelled(cancel); !running) return std::unexpected(running.error());
  return read_user_object_file(donor_root, item.kind, item.file, baseline);
}

bool donor_object_scan_needed(const ReferenceStage& references,
                              const std::vector<std::string>& created_events,
                              const ProjectInventory& donor, bool include_events) {
  // These three reasons hold even when events are excluded from the scope; include_events limits
  // only the test of changed object files below.
  if (!references.missingReferencesByEvent.empty() || !created_events.empty() ||
      !references.outputBusByEvent.empty())
    return true;
  return include_events && donor.userChanges && !donor.userChanges->objects.empty();
}

std::expected<UserObjectIndex, std::string> scan_donor_user_objects(const fs::path& donor_root,
                                                                    const DateBaseline& baseline,
                                                                    const CancelFlag& cancel) {
  UserObjectIndex index;
  index.root = donor_root;
  index.baseline = baseline;
  const std::vector<UserObjectScanItem> items = user_object_scan_items(donor_root);
  auto outcomes =
      parallel_map(items, DEFAULT_POOL_WORKERS, {}, [&](const UserObjectScanItem& item) {
        return scan_user_object_file(item, donor_root, baseline, cancel);
      });
  // Only this loop changes the index, after the workers have delivered their outcomes, so adding
  // needs no lock. One failed file discards the whole index, while a file without an object is
  // just skipped.
  for (auto& outcome : outcomes) {
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (*outcome) add_user_object_file(index, std::move(**outcome));
  }
  return index;
}

void insert_indexed_reference_ids(const UserObjectIndex& index, std::set<std::string>& ids) {
  for (const UserObjectFile& file : index.files) {
    for (const ObjectReference& reference : file.references)
      ids.insert(reference.id);
  }
}

void store_id_search_results(UserObjectIndex& index, const IdSearch& search) {
  index.inEventFileIds.insert(search.inEventFileIds.begin(), search.inEventFileIds.end());
  // A later finding replaces the event id stored earlier for the same id, whereas the set above
  // simply merges.
  for (const auto& [id, event_id] : search.containingEventIds)
    index.containingEventIds.insert_or_assign(id, event_id);
}

}  // namespace tolvaric::fmod
