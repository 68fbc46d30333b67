#pragma once
// The plan's second stage ("plan-compare"): operations whose destination already holds exactly
// what the apply would write are dropped. Copies compare bytes (only when the sizes match), or,
// when both files are still as the analyses read them, what the analyses read; event rewrites
// compare the transplanted text, which needs both texts and so reads them.

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/mod/pool.h"
#include "fmod/plan_records/plan_records.h"
#include "fmod/project_files/read_record.h"
#include "fmod/xml/event_transplant.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvaric::fmod {

struct IdenticalCheckContext {
  std::filesystem::path donorRoot;
  std::filesystem::path targetRoot;
  const ProjectInventory* target = nullptr;
  const TransplantOptions* options = nullptr;
  const CancelFlag* cancel = nullptr;
  // When set, the metadata files the plan copies are written retargeted (master_asset_folder.h).
  const MasterAssetFolderMove* masterAssetFolderMove = nullptr;
  // What the analyses read of the donor's and the target's files: a copy whose two files are both
  // still as read there is decided from what was read.
  const FilesReadRecord* donorFilesRead = nullptr;
  const FilesReadRecord* targetFilesRead = nullptr;
};

// Whether the destination already holds what the operation would write. A read failure is the
// system's error text alone.
[[nodiscard]] std::expected<bool, std::string> check_identical_destination(
    const IdenticalCheckContext& context, const PlanOperation& operation);

// Runs the check on COPY_POOL_WORKERS workers (progress after each operation) on operations that
// stay where they are; each operation's result in its order. The small files of copies of equal
// sizes and of event rewrites are read a batch at a time through the worker's io ring, where the
// system gives one.
std::vector<std::expected<bool, std::string>> check_identical_destinations(
    const IdenticalCheckContext& context, const std::vector<const PlanOperation*>& operations,
    const PoolProgress& progress);

}  // namespace tolvaric::fmod
