#pragma once
// Carrying out a plan on disk: the copy of the new project (copy mode) or the commit of the job
// (direct mode), every planned file in the apply order with backups in direct mode, then the
// validation of the output and the manifest.
//
// A direct apply never leaves the project half-migrated: before its first write it records what it
// may overwrite and create (undo_record.h); when anything fails after its commit point, every file
// it wrote is put back from its backup and every file it created is removed before the error is
// returned, and the error says whether that worked; the backups stay where they are. Should the
// process die instead, the next direct apply into the project restores it from the same record.

#include "fmod/apply/apply_context.h"
#include "fmod/apply/apply_result.h"
#include "fmod/apply/manifest.h"
#include "support/message_catalogue.h"

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Appended to the error of a direct apply that failed after its commit point.
inline constexpr std::string_view PROJECT_RESTORED_NOTE = messages::PROJECT_RESTORED_NOTE;
inline constexpr std::string_view RESTORE_FAILED_NOTE = messages::RESTORE_FAILED_NOTE_PREFIX;

// What the apply step leaves for the validation and the manifest.
struct AppliedFiles {
  std::vector<CopiedFileRecord> records;  // in the order written
  std::uint64_t identicalFilesSkipped = 0;
  std::uint64_t verifiedOutputFiles = 0;
};

// What the caller needs to know of a failed apply.
struct ApplyTrace {
  // The copy folder did not exist before this apply and does now.
  bool createdAppliedRoot = false;
};

[[nodiscard]] std::expected<ApplyResult, std::string> execute_apply(const ApplyContext& context,
                                                                    ApplyTrace* trace = nullptr);

}  // namespace tolvaric::fmod
