#pragma once
// What an apply returns to the page and records in its manifest: how the migrated output was
// validated (MigrationValidation) and what was applied where (ApplyResult), with their JSON forms.

#include "fmod/apply/apply_mode.h"
#include "fmod/plan_records/plan_records.h"
#include "support/json_fwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tolvaric::fmod {

// A reference of a metadata file the apply wrote to an object the output does not hold.
struct DanglingReference {
  std::string file;          // relative path of the file that holds the reference
  std::string relationship;  // the relationship's name, as written
  std::string id;            // the destination, as written

  bool operator==(const DanglingReference&) const = default;
};

// Event path lists are sorted by bytes unless said otherwise.
struct MigrationValidation {
  // Events the output has and the new project has not, the user's own events excepted.
  std::vector<std::string> addedEventPaths;
  // Events the output has and the new project has not whose id the plan wrote as a user event.
  std::vector<std::string> addedUserEventPaths;
  // Neither missing nor added events (added user events do not count).
  bool eventSurfaceUnchanged = true;
  std::vector<std::string> missingEventPaths;
  std::uint64_t outputEventCount = 0;
  std::uint64_t targetEventCount = 0;
  std::vector<std::string> transplantedEventsWithMissingReferences;
  std::uint64_t identicalFilesSkipped = 0;
  std::uint64_t transplantedEventCount = 0;
  // In the order of the transplanted events.
  std::vector<std::string> transplantedEventsDifferentFromDonorSound;
  // In the order of the transplanted events.
  std::vector<std::string> transplantedEventsDifferentFromExpectedXml;
  std::uint64_t transplantedEventsExactMatch = 0;
  std::uint64_t transplantedEventsMatchingDonorSound = 0;
  std::uint64_t verifiedOutputFiles = 0;
  // Metadata files of the output that are not well-formed XML, whether the apply wrote them or
  // the new project brought them (relative paths, byte order).
  std::vector<std::string> malformedMetadataFiles;
  // References of the metadata files the apply wrote that resolve to no object of the output and
  // that the new project's own version of the file did not already make (by file, then in the
  // file's order).
  std::vector<DanglingReference> danglingReferences;
  // Sound files named by the AudioFile records the apply wrote that the output lacks and the new
  // project's own version of the record did not already name (relative paths, byte order).
  std::vector<std::string> missingAssetFiles;

  bool operator==(const MigrationValidation&) const = default;
};

struct ApplyResult {
  std::string appliedProjectPath;
  ApplyMode applyMode = ApplyMode::Copy;
  // Direct mode only, even when nothing needed a backup.
  std::optional<std::string> backupRootPath;
  std::string manifestPath;
  std::vector<PlanOperation> operationSamples;
  PlanSummary planSummary;
  MigrationValidation validation;
  std::vector<LeftBehindItem> leftBehind;
};

// All seventeen keys, always present, in declaration order.
Json migration_validation_json(const MigrationValidation& validation);

// The "result" payload: keys in declaration order, "backupRootPath" left out when absent.
Json apply_result_json(const ApplyResult& result);

}  // namespace tolvaric::fmod
