#pragma once
// The fixed orders of a plan's lists: operations by the name order of their destinations (then
// numbered "op-1", "op-2", ...), skipped items by the rank of their code, left-behind items by
// kind and reason, and the order in which the apply writes operations (kind first, then name).
// Every sort is stable, so equal items keep the order in which the plan produced them.

#include "fmod/plan_records/plan_records.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Rank of a plan operation's operationKind, for the order in which the apply writes files.
struct FileKindOrder {
  int operator()(OperationKind operation_kind) const;
};
inline constexpr FileKindOrder FILE_KIND_ORDER{};

// Rank of a skipped item's code; SkipCode::DonorDirectIncomplete goes after every other code.
struct IssueCodeOrder {
  int operator()(SkipCode code) const;
};
inline constexpr IssueCodeOrder ISSUE_CODE_ORDER{};

// Rank of a left-behind item by its kind and reason.
struct LeftBehindOrder {
  int operator()(std::string_view kind, LeftBehindReason reason) const;
};
inline constexpr LeftBehindOrder LEFT_BEHIND_ORDER{};

// Sorts by compare_names of destinationRelativePath and sets each id to "op-" + its position.
void sort_and_number_operations(std::vector<PlanOperation>& operations);

// Stable by ISSUE_CODE_ORDER of the code.
std::vector<SkippedItem>& sort_skipped_items(std::vector<SkippedItem>& items);

// Stable by LEFT_BEHIND_ORDER of kind and reason.
std::vector<LeftBehindItem>& sort_left_behind_items(std::vector<LeftBehindItem>& items);

// Copies of the first min(limit, size) operations.
std::vector<PlanOperation> first_operations(const std::vector<PlanOperation>& operations,
                                            std::size_t limit);

// The apply's writing order: by FILE_KIND_ORDER of operationKind, equal ranks by compare_names
// of destinationRelativePath. The operations are borrowed.
std::vector<const PlanOperation*> apply_operation_order(
    const std::vector<PlanOperation>& operations);

}  // namespace tolvaric::fmod
