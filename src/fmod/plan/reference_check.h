#pragma once
// The plan's first stage ("plan-references"): what the transplanted donor events point at that the
// target lacks (references and output bus), and the search for ids that are defined inside donor
// event files rather than in an object file of their own.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/progress.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/project_files/project_paths.h"
#include "support/ordered_map.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

using TextSet = std::unordered_set<std::string>;

// Inserts every readable entry name, a trailing ".xml" (any ASCII case) cut.
void collect_file_stems(const std::vector<DirectoryEntry>& listing, TextSet& stems);

// The stems collect_file_stems would take from the folder's listing that are among `wanted`, with
// only the entries whose stem is wanted ever queried; none when the folder cannot be listed.
TextSet collect_wanted_file_stems(const std::filesystem::path& folder, const TextSet& wanted);

// Keeps, in order, the references whose id is not known and, for "audioFile" references, not
// one of the given AudioFile stems either.
std::vector<ObjectReference> drop_resolved_references(std::vector<ObjectReference> references,
                                                      const ObjectIdSet& known,
                                                      const TextSet* audio_file_stems);

// What one transplanted event lacks; made only when something is missing.
struct EventReferenceCheck {
  std::string eventPath;
  std::vector<ObjectReference> missingReferences;
  std::optional<std::string> missingOutputBus;
};

struct ReferenceCheckShared {
  const ProjectInventory* donor = nullptr;
  std::filesystem::path donorRoot;
  const ObjectIdSet* targetObjectIds = nullptr;
  const TextSet* donorAudioFileStems = nullptr;
  const CancelFlag* cancel = nullptr;
  // The stage's resolver for donorRoot, when it has one.
  const ProjectPathResolver* donorPaths = nullptr;
};

struct ReferenceStage {
  // Events whose donor file is not well-formed XML, in list order: never transplanted, so their
  // references are not looked at either.
  std::vector<std::string> malformedEvents;
  bool targetIdsCollected = false;
  ObjectIdSet targetObjectIds;
  OrderedMap<std::string, std::vector<ObjectReference>> missingReferencesByEvent;
  OrderedMap<std::string, std::string> outputBusByEvent;
};

// Stage 1: reports its start (also with no events), then checks every event on the pool; the
// first failure in list order ends the stage. The donor files are checked for well-formedness on
// the same read. The donor's files are looked up through the plan's resolver when it is given.
[[nodiscard]] std::expected<ReferenceStage, std::string> run_reference_stage(
    const std::vector<std::string>& transplant_events, const ProjectInventory& target,
    const ProjectInventory& donor, const ProgressCallback& progress, const CancelFlag& cancel,
    const ProjectPathResolver* plan_donor_paths = nullptr);

// id="<id>" as the search looks for it.
std::string id_needle(std::string_view id);

struct IdNeedle {
  std::string id;
  std::string needle;
};

// One needle per id (in the set's order) that the known set lacks.
std::vector<IdNeedle> keys_not_in_set(const std::set<std::string>& ids, const ObjectIdSet& known);

// The ascending positions of the needles that occur in the text (plain, case-sensitive).
std::vector<std::size_t> indices_containing(const std::vector<IdNeedle>& needles,
                                            std::string_view text);

// The needles looked up by id: one pass over a text's id=" openings gives the same positions as
// indices_containing, without a search per needle.
class NeedleIndex {
 public:
  explicit NeedleIndex(const std::vector<IdNeedle>& needles);
  std::vector<std::size_t> find_in(std::string_view text) const;

 private:
  const std::vector<IdNeedle>* needles_;
  std::unordered_map<std::string_view, std::size_t> by_id_;
  std::vector<std::size_t> quoted_;  // ids holding a quote: searched one by one
};

// One donor Event file of the search: cancelled, nothing (unreadable), or the needle positions.
[[nodiscard]] std::expected<std::vector<std::size_t>, std::string> find_ids_in_event_file(
    const std::filesystem::path& file, const NeedleIndex& needles, const CancelFlag& cancel);

struct IdSearch {
  // Ids treated as present: no donor Event file defines them, or the target's copy of the
  // defining file defines them too.
  TextSet inEventFileIds;
  // Of those, the ids the target's own event files define.
  std::vector<std::string> targetEventFileIds;
  // Ids defined inside a donor Event file the target lacks, mapped to that event's id.
  OrderedMap<std::string, std::string> containingEventIds;
};

// The search for the needed ids that no donor object file names: the donor's Event files are
// scanned on the pool (the first file in name order wins per id) and each finding is checked
// against the target's copy of that file.
[[nodiscard]] std::expected<IdSearch, std::string> search_ids_in_event_files(
    const std::set<std::string>& needed_ids, const std::filesystem::path& donor_root,
    const std::filesystem::path& target_root, const CancelFlag& cancel);

// Removes, in place, the references whose id is in the set.
void retain_unresolved_references(std::vector<ObjectReference>& references, const TextSet& ids);

}  // namespace tolvaric::fmod
