#pragma once
// Carrying out a plan on disk: the copy of the new project (copy mode) or the commit of the job
// (direct mode), every planned file in the apply order with backups in direct mode, then the
// validation of the output and the manifest.
//
// A direct apply never leaves the project half-migrated: when anything fails after its commit
// point, every file it wrote is put back from its backup and every file it created is removed
// before the error is returned; the backups stay where they are.

#include "fmod/apply/apply_context.h"
#include "fmod/apply/apply_result.h"
#include "fmod/apply/manifest.h"

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tolvaric::fmod {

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

std::expected<ApplyResult, std::string> execute_apply(const ApplyContext& context,
                                                      ApplyTrace* trace = nullptr);

}  // namespace tolvaric::fmod
