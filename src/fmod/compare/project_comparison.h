#pragma once
// The whole comparison of a target (the game's new project) and a donor (the user's mod): events
// are matched by path, split into common, target-only and donor-only, and the common ones compared
// one by one. Reads the two inventories only; touches no file and cannot fail.

#include "fmod/analyze/inventory.h"
#include "fmod/compare/comparison_records.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

// An optional set of exact event-path texts: absent selects every event, a given set (even an
// empty one) selects only its members.
using EventPathSet = std::optional<std::unordered_set<std::string>>;

ProjectComparison compare_projects(const ProjectInventory& target, const ProjectInventory& donor,
                                   const EventPathSet& target_paths = std::nullopt,
                                   const EventPathSet& donor_paths = std::nullopt);

// Whether a path of an inventory takes part, given that side's optional set.
bool is_selected_event_path(const EventPathSet& selection, const std::string& path);

// Whether a selected path of one side has no selected counterpart on the other side.
bool is_unmatched_event_path(const ProjectInventory& other, const EventPathSet& other_selection,
                             const std::string& path);

// The first `limit` paths with the sound signature of the inventory's event of the same path.
std::vector<PathSample> path_samples(const std::vector<std::string>& paths, std::size_t limit,
                                     const ProjectInventory& inventory);

// The three sample filters of the comparison.
enum class ComparisonFilter {
  AudioTableCandidates,     // strategy "audio_table_migration_candidate"
  DirectCompareCandidates,  // strategy "direct_event_compare_candidate"
  HighRisk,                 // risk "high"
};

// The comparisons that pass the filter, in list order.
std::vector<EventComparison> select_comparisons(const std::vector<EventComparison>& comparisons,
                                                ComparisonFilter filter);

}  // namespace tolvaric::fmod
