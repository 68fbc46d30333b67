#pragma once
// Which events a plan is about: the scope and its flags, the events chosen by bank, the common
// events that pass the selection (candidates), the AudioTable candidates, the transplant list,
// the user's created events, and the ProgrammerSound events of the AudioTable key stage.

#include "fmod/analyze/inventory.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan_records/migration_scope.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

// Fixed once at the start of a plan from the scope (its text read by parse_scope).
struct PlanScope {
  MigrationScope scope = MigrationScope::Aggressive;
  bool onlyChanges = false;   // "changes" and the donor has a date baseline
  bool includeEvents = true;  // every scope but "audio_table"
};

PlanScope plan_scope(MigrationScope scope, const ProjectInventory& donor);
PlanScope plan_scope(const std::optional<std::string>& scope_text, const ProjectInventory& donor);

using EventPathSet = std::unordered_set<std::string>;

// Target events chosen by bank: their own bank ids or names, or the bank of an AudioTable that
// lists one of their ProgrammerSound keys. Empty unless mode "banks" is active.
EventPathSet collect_bank_selected_events(const ProjectInventory& target,
                                          const NormalizedEventSelection& selection);

// Whether a target event passes the selection ("all" always does; inactive selections pass
// nothing; folders by prefix key; banks through the bank-selected set).
bool event_matches_selection(const NormalizedEventSelection& selection, const EventRecord& event,
                             const EventPathSet& bank_selected);

// The selection test of an event only the donor has: its own banks only, exclusions applied.
bool created_event_matches_selection(const NormalizedEventSelection& selection,
                                     const EventRecord& event);

// A candidate event with its two records, looked up once.
struct CandidateEvent {
  const std::string* path = nullptr;
  const EventRecord* target = nullptr;
  const EventRecord* donor = nullptr;
};

// Target events, in target order, that the donor also has, that pass the selection, that the
// user changed (with onlyChanges) and that are not excluded.
std::vector<CandidateEvent> collect_candidate_records(const ProjectInventory& target,
                                                      const ProjectInventory& donor,
                                                      const NormalizedEventSelection& selection,
                                                      const EventPathSet& bank_selected,
                                                      bool only_changes);

// The paths of collect_candidate_records.
std::vector<std::string> collect_candidate_events(const ProjectInventory& target,
                                                  const ProjectInventory& donor,
                                                  const NormalizedEventSelection& selection,
                                                  const EventPathSet& bank_selected,
                                                  bool only_changes);

// Whether a candidate is transplanted: its donor event holds sound modules or was changed by the
// user.
bool is_transplant_candidate(const EventRecord& donor_event);

// Candidates that is_transplant_candidate, in list order.
std::vector<std::string> collect_transplant_events(const std::vector<std::string>& paths,
                                                   const ProjectInventory& donor);

// Donor-only events changed by the user that pass the selection, in donor order.
std::vector<std::string> collect_created_events(const ProjectInventory& donor,
                                                const ProjectInventory& target,
                                                const NormalizedEventSelection& selection);

// The first AudioTable whose sourceDirectory is set and exists.
const AudioTableRecord* first_usable_audio_table(const ProjectInventory& inventory);

// Whether the event has a non-zero "ProgrammerSound" class count.
bool has_programmer_sound(const EventRecord& event);

// The paths whose event in the inventory holds a ProgrammerSound, in order.
std::vector<std::string> events_with_programmer_sound(const std::vector<std::string>& paths,
                                                      const ProjectInventory& inventory);

// The event's programmer names, each once at its first occurrence.
std::vector<std::string> unique_programmer_keys(const EventRecord& event);

}  // namespace tolvaric::fmod
