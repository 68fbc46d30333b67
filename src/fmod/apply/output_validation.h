#pragma once
// The read-back of a migrated project: each transplanted event file against what the transplant
// should have written, the events' sound against the old project's, references to objects the
// output lacks, and the output's events against the new project's. Findings are lists in the
// MigrationValidation; only a cancel, a refused path or a read error ends the validation.

#include "fmod/apply/apply_context.h"
#include "fmod/apply/apply_result.h"
#include "fmod/xml/event_transplant.h"

#include <cstdint>
#include <expected>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

// The event ids the plan writes as the user's own events: the text between "Metadata/Event/" and
// ".xml" of every "user_object" destination of that form.
std::unordered_set<std::string> user_event_ids(const MigrationPlan& plan);

// The added paths split into (user events, other events), each keeping the input order.
std::pair<std::vector<std::string>, std::vector<std::string>> partition_event_paths(
    const std::vector<std::string>& added, const std::unordered_set<std::string>& user_ids,
    const ProjectInventory& output);

[[nodiscard]] std::expected<MigrationValidation, std::string> validate_apply_output(
    const ApplyContext& context, const TransplantOptions& options,
    std::uint64_t identical_files_skipped, std::uint64_t verified_output_files);

}  // namespace tolvaric::fmod
