/*
 * Narrows the two project inventories to the events a plan works on. The scope flags come first,
 * then in bank mode the set of bank-selected paths, because event_matches_selection only looks
 * events up in that finished set. Common events are found by walking the target and looking each
 * path up in the donor; created events by walking the donor and dropping the paths the target has.
 * Selection lists are expected in the form normalize_event_selection gives them. The inventories
 * are only read, and the CandidateEvent and AudioTable pointers returned here point into them.
 */
#include "fmod/plan/candidate_events.h"

#include "fmod/compare/event_comparison.h"
#include "fmod/plan/plan_paths.h"

#include <algorithm>

namespace tolvaric::fmod {
namespace {

bool contains(const std::vector<std::string>& list, const std::string& text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The keys are already normalised by unique_path_keys, so only the event's own texts are converted
// here. With no keys the function returns before doing any conversion.
bool any_key_in(const std::vector<std::string>& texts, const std::vector<std::string>& keys) {
  if (keys.empty()) return false;
  for (const std::string& text : texts) {
    if (contains(keys, normalize_path_key(text))) return true;
  }
  return false;
}

// One matching prefix is enough, and an empty prefix list passes nothing. unique_path_keys has
// already dropped prefixes whose key is empty.
bool under_some_prefix(const NormalizedEventSelection& selection, const std::string& path) {
  for (const std::string& prefix : selection.eventPathPrefixes) {
    if (path_key_under_prefix(path, prefix)) return true;
  }
  return false;
}

}  // namespace

// A Changes scope without a date baseline keeps its name but gets onlyChanges false, so candidates
// are then not filtered by change. Aggressive leaves the switch to share the final return, which
// also gives a result for a value outside the enum.
PlanScope plan_scope(MigrationScope scope, const ProjectInventory& donor) {
  switch (scope) {
    case MigrationScope::Changes:
      return {scope, donor.baseline.has_value(), true};
    case MigrationScope::AudioTable:
      return {scope, false, false};
    case MigrationScope::Aggressive:
      break;
  }
  return {MigrationScope::Aggressive, false, true};
}

// No scope text at all means Aggressive; parse_scope is asked only when there is a text.
PlanScope plan_scope(const std::optional<std::string>& scope_text, const ProjectInventory& donor) {
  return plan_scope(scope_text ? parse_scope(*scope_text) : MigrationScope::Aggressive, donor);
}

// An event's own banks are tried first and its programmer names only when they fail. Example: an
// event sits in bank A, the selection names bank B, and the key index lists the event's programmer
// name under a table of B; the event is chosen through that entry.
EventPathSet collect_bank_selected_events(const ProjectInventory& target,
                                          const NormalizedEventSelection& selection) {
  EventPathSet chosen;
  if (selection.mode != SelectionMode::Banks || !selection.active) return chosen;
  for (const auto& [path, event] : target.events) {
    bool selected = any_key_in(event.banks, selection.bankIds) ||
                    any_key_in(event.bankNames, selection.bankNames);
    // The condition on selected skips the loop for an event already chosen and ends it after the
    // first name that hits. Names are looked up in the key index exactly as written, without
    // normalising.
    for (std::size_t i = 0; !selected && i < event.programmerNames.size(); ++i) {
      auto entries = target.audioTableKeyIndex.find(event.programmerNames[i]);
      if (entries == target.audioTableKeyIndex.end()) continue;
      for (const AudioTableKeyEntry& entry : entries->second) {
        // The emptiness tests avoid normalising an entry's bank for a list that cannot match.
        if ((!selection.bankIds.empty() &&
             contains(selection.bankIds, normalize_path_key(entry.bankId))) ||
            (!selection.bankNames.empty() &&
             contains(selection.bankNames, normalize_path_key(entry.bank)))) {
          selected = true;
          break;
        }
      }
    }
    if (selected) chosen.insert(path);
  }
  return chosen;
}

bool event_matches_selection(const NormalizedEventSelection& selection, const EventRecord& event,
                             const EventPathSet& bank_selected) {
  // This test must come before the one on active, since normalize_event_selection computes active
  // only for the folder and bank modes.
  if (selection.mode == SelectionMode::All) return true;
  if (!selection.active) return false;
  if (selection.mode == SelectionMode::EventFolders)
    return under_some_prefix(selection, event.path);
  return bank_selected.contains(event.path);
}

bool created_event_matches_selection(const NormalizedEventSelection& selection,
                                     const EventRecord& event) {
  const bool excluded = sorted_keys_contain(selection.excludedEventPaths, event.path);
  if (selection.mode == SelectionMode::All) return !excluded;
  if (!selection.active) return false;
  if (selection.mode == SelectionMode::EventFolders)
    return under_some_prefix(selection, event.path) && !excluded;
  // Programmer keys play no part here: the bank-selected set is built from target events, so it
  // could not answer for an event that only the donor has.
  return (any_key_in(event.banks, selection.bankIds) ||
          any_key_in(event.bankNames, selection.bankNames)) &&
         !excluded;
}

std::vector<CandidateEvent> collect_candidate_records(const ProjectInventory& target,
                                                      const ProjectInventory& donor,
                                                      const NormalizedEventSelection& selection,
                                                      const EventPathSet& bank_selected,
                                                      bool only_changes) {
  std::vector<CandidateEvent> candidates;
  for (const auto& [path, event] : target.events) {
    auto donor_event = donor.events.find(path);
    if (donor_event == donor.events.end()) continue;
    if (!event_matches_selection(selection, event, bank_selected)) continue;
    // Anything but true counts as unchanged, so such an event is left out when only changes are
    // wanted.
    if (only_changes && donor_event->second.changedSinceBaseline != true) continue;
    if (sorted_keys_contain(selection.excludedEventPaths, path)) continue;
    // The record holds addresses inside the two event maps, so the inventories must outlive the
    // candidates and keep these entries.
    candidates.push_back(CandidateEvent{&path, &event, &donor_event->second});
  }
  return candidates;
}

std::vector<std::string> collect_candidate_events(const ProjectInventory& target,
                                                  const ProjectInventory& donor,
                                                  const NormalizedEventSelection& selection,
                                                  const EventPathSet& bank_selected,
                                                  bool only_changes) {
  std::vector<std::string> paths;
  for (const CandidateEvent& candidate :
       collect_candidate_records(target, donor, selection, bank_selected, only_changes)) {
    paths.push_back(*candidate.path);
  }
  return paths;
}

std::vector<std::string> collect_transplant_events(const std::vector<std::string>& paths,
                                                   const ProjectInventory& donor) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    // at() throws for a path the donor lacks, so the list must hold common events, as the
    // candidate functions return.
    if (is_transplant_candidate(donor.events.at(path))) out.push_back(path);
  }
  return out;
}

bool is_transplant_candidate(const EventRecord& donor_event) {
  // Example: a donor event with no sound classes and no user change is not transplanted, while the
  // same event with the change flag true is.
  return count_sound_classes(donor_event) > 0 || donor_event.changedSinceBaseline == true;
}

std::vector<std::string> collect_created_events(const ProjectInventory& donor,
                                                const ProjectInventory& target,
                                                const NormalizedEventSelection& selection) {
  std::vector<std::string> out;
  for (const auto& [path, event] : donor.events) {
    if (target.events.contains(path)) continue;
    // The change flag is required in every scope, so a donor-only event the user did not touch is
    // not reported as created.
    if (event.changedSinceBaseline != true) continue;
    if (!created_event_matches_selection(selection, event)) continue;
    out.push_back(event.path);
  }
  return out;
}

const AudioTableRecord* first_usable_audio_table(const ProjectInventory& inventory) {
  for (const AudioTableRecord& table : inventory.audioTables) {
    // A directory that is named but does not exist is passed over and the search goes on. The
    // result is null when no table qualifies.
    if (!table.sourceDirectory.empty() && table.sourceExists) return &table;
  }
  return nullptr;
}

bool has_programmer_sound(const EventRecord& event) {
  auto it = event.classCounts.find("ProgrammerSound");
  // A class listed with a count of zero is treated like a class that is not listed.
  return it != event.classCounts.end() && it->second != 0;
}

std::vector<std::string> events_with_programmer_sound(const std::vector<std::string>& paths,
                                                      const ProjectInventory& inventory) {
  std::vector<std::string> out;
  for (const std::string& path : paths) {
    if (has_programmer_sound(inventory.events.at(path))) out.push_back(path);
  }
  return out;
}

std::vector<std::string> unique_programmer_keys(const EventRecord& event) {
  std::vector<std::string> keys;
  std::unordered_set<std::string> seen;
  for (const std::string& name : event.programmerNames) {
    // insert reports true only for a new name, so the names a, b, a give a, b; the set filters
    // while the vector keeps the order.
    if (seen.insert(name).second) keys.push_back(name);
  }
  return keys;
}

}  // namespace tolvaric::fmod
