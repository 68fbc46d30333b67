#pragma once
// The AudioTable stages of a plan: for every ProgrammerSound key of the chosen events, the donor's
// file for the key planned into the target's AudioTables (or a skipped item); and, when only the
// user's changes are brought, the AudioTable files the user added or changed.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/plan/candidate_events.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan/plan_registry.h"
#include "fmod/plan/reference_check.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod {

struct AudioTableCounters {
  std::uint64_t programmerKeys = 0;
  std::uint64_t tableTargets = 0;
  std::uint64_t skippedMissingTargetKey = 0;
  std::uint64_t skippedMissingDonorSource = 0;
  std::uint64_t skippedAmbiguousSource = 0;
};

struct AudioTableKeyStageInput {
  const ProjectInventory* target = nullptr;
  const ProjectInventory* donor = nullptr;
  const PlanScope* scope = nullptr;
  // The events whose keys are looked at, in order (key_stage_events builds it).
  const std::vector<std::string>* events = nullptr;
  const CancelFlag* cancel = nullptr;
};

// The events of the key stage: the AudioTable candidates under "audio_table", else (with a usable
// target table) the candidates holding a ProgrammerSound; minus the events with missing
// references; plus the brought created events holding a ProgrammerSound (with a usable table).
std::vector<std::string> key_stage_events(
    const PlanScope& scope, const std::vector<std::string>& candidates,
    const std::vector<std::string>& audio_table_candidates, bool usable_target_table,
    const ProjectInventory& donor,
    const OrderedMap<std::string, std::vector<std::string>>& missing_descriptions,
    const std::vector<std::string>& brought_created_events);

// For every ProgrammerSound key of the input's events and every target AudioTable that can hold it:
// finds the donor's source file for the key, checks its format against the table's, and plans it
// into the table's source folder, or skips the key with its reason (no table, no donor source, an
// ambiguous source). Operations go to the registry, skipped items to the context's list.
[[nodiscard]] std::expected<void, std::string> plan_audio_table_keys(
    const AudioTableKeyStageInput& input, PlanBuildContext& context, AudioTableCounters& counters);

// The user's changed AudioTable files (the caller runs it only with onlyChanges and user
// changes). present_ids are the ids the migrated project will have.
[[nodiscard]] std::expected<void, std::string> plan_changed_table_files(
    const ProjectInventory& target, const ProjectInventory& donor,
    const NormalizedEventSelection& selection, const TextSet& present_ids, const CancelFlag& cancel,
    PlanBuildContext& context, std::vector<LeftBehindItem>& left_behind);

}  // namespace tolvaric::fmod
