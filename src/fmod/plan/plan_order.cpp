/*
 * Sets the orders in which operations, skipped items and left-behind items are listed. The
 * function objects turn a kind, code or reason into a small rank, lowest first, and the sorts
 * compare ranks, destination names or both. Every sort is stable, so entries that tie keep the
 * order they came in. Operations have two orders: one sorts the list itself by destination and
 * numbers it, the other ranks kinds first and leaves the list and its ids untouched.
 */
#include "fmod/plan/plan_order.h"

#include "fmod/mod/names.h"

#include <algorithm>

namespace tolvaric::fmod {

int FileKindOrder::operator()(OperationKind operation_kind) const {
  switch (operation_kind) {
    case OperationKind::EventXml:
      return 0;
    case OperationKind::UserObject:
      return 1;
    case OperationKind::AudiofileMetadata:
      return 2;
    case OperationKind::CachePdc:
      return 3;
    case OperationKind::DirectAsset:
      return 4;
    case OperationKind::AudioTableFile:
      return 5;
  }
  // Reached only by a value outside the cases above, which then sorts last.
  return 6;
}

int IssueCodeOrder::operator()(SkipCode code) const {
  switch (code) {
    case SkipCode::EventReferencesMissing:
      return 0;
    case SkipCode::AutomationLeftOut:
      return 1;
    case SkipCode::DestinationConflict:
      return 2;
    case SkipCode::DonorDirectIncomplete:
      return 4;
    case SkipCode::DonorSourceAmbiguous:
    case SkipCode::DonorSourceMissing:
    case SkipCode::TargetKeyMissing:
    case SkipCode::EventTransplantUnsafe:
      break;
  }
  // The four codes that break out share this rank, between DestinationConflict at 2 and
  // DonorDirectIncomplete at 4.
  return 3;
}

int LeftBehindOrder::operator()(std::string_view kind, LeftBehindReason reason) const {
  if (kind == "Event") {
    // The reason counts for events only; other kinds rank by kind alone, after every event.
    if (reason == LeftBehindReason::NeedsMissing) return 0;
    if (reason == LeftBehindReason::KeptRouting || reason == LeftBehindReason::WithoutAutomation)
      return 1;
    return 2;
  }
  if (kind == "AudioTable") return 4;
  return 3;
}

void sort_and_number_operations(std::vector<PlanOperation>& operations) {
  std::stable_sort(operations.begin(), operations.end(),
                   [](const PlanOperation& a, const PlanOperation& b) {
                     return compare_names(a.destinationRelativePath, b.destinationRelativePath) < 0;
                   });
  for (std::size_t i = 0; i < operations.size(); ++i) {
    // Ids follow the sorted position from op-1, so sorting again after adding or removing
    // operations can give an operation another id.
    operations[i].id = "op-" + std::to_string(i + 1);
  }
}

std::vector<SkippedItem>& sort_skipped_items(std::vector<SkippedItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const SkippedItem& a, const SkippedItem& b) {
    return ISSUE_CODE_ORDER(a.code) < ISSUE_CODE_ORDER(b.code);
  });
  return items;
}

std::vector<LeftBehindItem>& sort_left_behind_items(std::vector<LeftBehindItem>& items) {
  std::stable_sort(
      items.begin(), items.end(), [](const LeftBehindItem& a, const LeftBehindItem& b) {
        return LEFT_BEHIND_ORDER(a.kind, a.reason) < LEFT_BEHIND_ORDER(b.kind, b.reason);
      });
  return items;
}

std::vector<PlanOperation> first_operations(const std::vector<PlanOperation>& operations,
                                            std::size_t limit) {
  // Without the cap, a limit of 10 on 3 operations would put the end iterator past the vector's
  // end.
  const std::size_t count = std::min(limit, operations.size());
  return {operations.begin(), operations.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::vector<const PlanOperation*> apply_operation_order(
    const std::vector<PlanOperation>& operations) {
  // Points into the caller's vector, so the result holds only while that vector lives and its
  // elements stay in place.
  std::vector<const PlanOperation*> order;
  order.reserve(operations.size());
  for (const PlanOperation& operation : operations)
    order.push_back(&operation);
  std::stable_sort(order.begin(), order.end(), [](const PlanOperation* a, const PlanOperation* b) {
    const int rank_a = FILE_KIND_ORDER(a->operationKind);
    const int rank_b = FILE_KIND_ORDER(b->operationKind);
    // The name decides only within one kind: an EventXml (0) precedes a DirectAsset (4) whatever
    // their destinations.
    if (rank_a != rank_b) return rank_a < rank_b;
    return compare_names(a->destinationRelativePath, b->destinationRelativePath) < 0;
  });
  return order;
}

}  // namespace tolvaric::fmod
