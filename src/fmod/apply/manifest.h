#pragma once
// The migration manifest: the JSON file every successful apply leaves in the folder it wrote,
// saying which files it wrote from where, which it backed up, the plan it followed and how its
// output validated; and the reader that takes the written events' GUIDs back out of it.

#include "fmod/apply/apply_result.h"
#include "fmod/plan_records/plan_records.h"
#include "support/json_fwd.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// The manifest of a copy apply, inside the copy.
inline constexpr std::string_view COPY_MANIFEST_FILE_NAME = "kwelb-fmod-migration-manifest.json";
// A direct apply's manifest: this prefix, the apply's stamp and ".json", so that the manifests
// of several applies to one project stay side by side.
inline constexpr std::string_view DIRECT_MANIFEST_FILE_PREFIX = "kwelb-fmod-migration-manifest-";

inline constexpr std::uint32_t MANIFEST_SCHEMA_VERSION = 1;

// Group 1 is the GUID of an event file, braces included.
inline constexpr std::string_view EVENT_FILE_REGEX = R"((?i)^Metadata/Event/(\{[^}]+\})\.xml$)";

// The manifest's file name for the mode.
std::string manifest_file_name(bool direct, std::string_view stamp);

// One file the apply wrote.
struct CopiedFileRecord {
  // Set only when the existing destination was backed up first (direct mode); then equal to the
  // destination path, relative to the backup root.
  std::optional<std::string> backupRelativePath;
  std::string destinationRelativePath;  // as stored in the plan
  std::string operationId;
  std::string sourceRelativePath;  // as stored in the plan

  bool operator==(const CopiedFileRecord&) const = default;
};

// The part of the plan a manifest keeps.
struct ManifestPlan {
  std::string id;
  std::vector<SkippedItem> skippedSamples;
  PlanSummary summary;
  std::vector<LeftBehindItem> leftBehind;
};

ManifestPlan manifest_plan_of(const MigrationPlan& plan);

struct MigrationManifest {
  std::uint32_t schemaVersion = MANIFEST_SCHEMA_VERSION;
  std::string createdAt;
  std::string appliedProjectPath;
  ApplyMode applyMode = ApplyMode::Copy;
  std::optional<std::string> backupRootPath;  // direct mode only
  std::vector<CopiedFileRecord> copiedFiles;  // in the order written
  std::string targetProjectPath;
  std::string donorProjectPath;
  ManifestPlan plan;
  bool reusedAnalysis = false;
  MigrationValidation validation;
};

Json copied_file_record_json(const CopiedFileRecord& record);
Json migration_manifest_json(const MigrationManifest& manifest);

// The manifest's pretty JSON text (two-space indent, no final newline), or the JSON writer's
// message.
[[nodiscard]] std::expected<std::string, std::string> write_manifest_json(
    const MigrationManifest& manifest);

// The GUIDs of the event files named as destinations in copiedFiles, in that order, repeats kept.
// A manifest without a usable copiedFiles array gives an empty list. Fails with the path and the
// system's text when the file cannot be read or is not UTF-8, with the JSON reader's text when it
// is not JSON.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> read_manifest_event_guids(
    const std::filesystem::path& manifest_path);

}  // namespace tolvaric::fmod
