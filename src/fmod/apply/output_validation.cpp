#include "fmod/apply/output_validation.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <system_error>

#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_files.h"
#include "fmod/mod/internal_fault.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/xml/well_formed.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view USER_EVENT_PREFIX = "Metadata/Event/";
constexpr std::string_view USER_EVENT_SUFFIX = ".xml";
constexpr std::string_view AUDIO_FILE_PREFIX = "Metadata/AudioFile/";

// Event path -> the last "event_xml" operation naming it; std::map keeps the paths in byte order.
using TransplantedEvents = std::map<std::string, const PlanOperation*>;

TransplantedEvents transplanted_events(const MigrationPlan& plan) {
  TransplantedEvents events;
  for (const PlanOperation& operation : plan.operations) {
    if (operation.operationKind != OperationKind::EventXml) continue;
    for (const std::string& path : operation.eventPaths)
      events[path] = &operation;
  }
  return events;
}

struct KnownIds {
  const ObjectIdSet& project;
  const std::unordered_set<std::string>& extra;
  bool contains(const std::string& id) const { return project.contains(id) || extra.contains(id); }
};

// The output file of an event, read as text.
[[nodiscard]] std::expected<std::string, std::string> read_output_event(
    const fs::path& applied_root, const EventRecord& record) {
  auto path = resolve_project_path(applied_root, record.file);
  if (!path) return std::unexpected(path.error());
  return read_text_file(*path);
}

// One metadata file of the output as the validation reads it.
struct MetadataFileFinding {
  bool wellFormed = true;
  std::vector<std::string> ids;  // the objects it holds, when its folder does not name them
};

// A metadata file of the output to read: its path relative to the project and whether its
// folder names its one object after the file (its id is then the stem, as for the project's ids).
struct OutputMetadataFile {
  std::string relative;
  bool stemNamed = false;
};

// Every ".xml" file at the top of Metadata and in its folders, in the listing's order; links are
// passed over (nothing is read through one).
[[nodiscard]] std::expected<std::vector<OutputMetadataFile>, std::string> list_output_metadata(
    const fs::path& applied_root, const CancelFlag& cancel) {
  std::vector<OutputMetadataFile> files;
  const fs::path metadata = applied_root / "Metadata";
  auto top = list_directory_kinds(metadata);
  if (!top) return files;
  for (const DirectoryEntry& entry : *top) {
    if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
    if (!entry.readable() || entry.is_link) continue;
    if (!entry.is_directory()) {
      if (has_xml_extension(entry.name)) files.push_back({"Metadata/" + entry.name, false});
      continue;
    }
    const bool stem_named =
        std::ranges::find(STEM_ID_FOLDERS, std::string_view(entry.name)) != STEM_ID_FOLDERS.end();
    auto listing = list_directory_kinds(metadata / entry.name);
    if (!listing) return std::unexpected(std::move(listing.error()));
    for (const DirectoryEntry& file : *listing) {
      if (!file.readable() || file.is_link || file.is_directory()) continue;
      if (!has_xml_extension(file.name)) continue;
      files.push_back({"Metadata/" + entry.name + "/" + file.name, stem_named});
    }
  }
  return files;
}

// What every metadata file of the output says: the ids of every object the output holds (a
// named file's stem, the objects of every other file) and
// the files that are not well-formed XML (relative paths, byte order). A file of the new project
// that was broken before the apply is as broken in the output, and FMOD Studio would refuse the
// project all the same, so every file is read, not only the ones the apply wrote.
struct OutputMetadata {
  ObjectIdSet ids;
  std::vector<std::string> malformed;
};

[[nodiscard]] std::expected<OutputMetadata, std::string> read_output_metadata(
    const fs::path& applied_root, const CancelFlag& cancel) {
  auto files = list_output_metadata(applied_root, cancel);
  if (!files) return std::unexpected(files.error());
  const auto findings = parallel_map(
      *files, DEFAULT_POOL_WORKERS, {},
      [&](const OutputMetadataFile& file) -> std::expected<MetadataFileFinding, std::string> {
        if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
        auto text = read_text_file(applied_root / file.relative);
        if (!text) return std::unexpected(text.error());
        MetadataFileFinding finding;
        finding.wellFormed = is_well_formed_xml(*text);
        // A named file's id is its name; the ids nested in event files are the plan's to give.
        if (!file.stemNamed) {
          for (const XmlObject& object : parse_objects(*text))
            finding.ids.emplace_back(object.id);
        }
        return finding;
      });
  OutputMetadata out;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    if (!findings[k]) return std::unexpected(findings[k].error());
    const OutputMetadataFile& file = (*files)[k];
    if (file.stemNamed) {
      const std::string_view name =
          std::string_view(file.relative).substr(file.relative.rfind('/') + 1);
      out.ids.emplace(name.substr(0, name.size() - 4));
    }
    for (const std::string& id : findings[k]->ids)
      out.ids.insert(id);
    if (!findings[k]->wellFormed) out.malformed.push_back(file.relative);
  }
  std::sort(out.malformed.begin(), out.malformed.end());
  return out;
}

// The validate stage's progress: one step for the output's surface, one per transplanted event,
// and the closing record.
struct ValidateProgress {
  const ApplyProgressReporter& reporter;
  std::string_view phase;
  std::uint64_t stage = 0;
  std::uint64_t total = 0;

  void operator()(std::uint64_t current, std::optional<std::string> detail,
                  std::optional<bool> done = std::nullopt) const {
    report_apply_progress(reporter, APPLY_STAGE_VALIDATE.key, phase, stage, current, total,
                          std::move(detail), done);
  }
};

// Transplanted events whose sound in the output is not the donor's (or that only one side has).
std::vector<std::string> events_unlike_donor_sound(const TransplantedEvents& transplanted,
                                                   const ProjectInventory& donor,
                                                   const ProjectInventory& output) {
  std::vector<std::string> different;
  for (const auto& [path, operation] : transplanted) {
    const auto in_donor = donor.events.find(path);
    const auto in_output = output.events.find(path);
    const bool has_donor = in_donor != donor.events.end();
    const bool has_output = in_output != output.events.end();
    if (!has_donor && !has_output) continue;
    if (has_donor != has_output ||
        in_donor->second.soundSignature != in_output->second.soundSignature) {
      different.push_back(path);
    }
  }
  return different;
}

// The file the transplant wrote over: its backup in a direct apply when there is one, else the
// target's own file.
[[nodiscard]] std::expected<fs::path, std::string> transplant_base_file(const ApplyContext& context,
                                                                        const EventRecord& record) {
  if (context.direct && context.backupRoot) {
    auto backup = resolve_project_path(*context.backupRoot, record.file);
    if (!backup) return std::unexpected(backup.error());
    if (entry_exists(*backup)) return *backup;
  }
  return resolve_project_path(context.targetRoot, record.file);
}

// Whether the output's file of one transplanted event differs from what the transplant should
// have written: the donor's text, or for a patched event the donor's text transplanted onto the
// base file. A side that is missing counts as a difference.
[[nodiscard]] std::expected<bool, std::string> differs_from_expected_xml(
    const ApplyContext& context, const TransplantOptions& options, const ProjectInventory& target,
    const std::string& event_path, const PlanOperation& operation) {
  const auto record = target.events.find(event_path);
  if (record == target.events.end()) return true;
  auto source = resolve_project_path(context.donorRoot, operation.sourceRelativePath);
  if (!source) return std::unexpected(source.error());
  auto output_file = resolve_project_path(context.appliedRoot, record->second.file);
  if (!output_file) return std::unexpected(output_file.error());
  auto base = transplant_base_file(context, record->second);
  if (!base) return std::unexpected(base.error());
  if (!entry_exists(*source) || !entry_exists(*base) || !entry_exists(*output_file)) return true;
  auto donor_text = read_text_file(*source);
  if (!donor_text) return std::unexpected(donor_text.error());
  auto base_text = read_text_file(*base);
  if (!base_text) return std::unexpected(base_text.error());
  auto output_text = read_text_file(*output_file);
  if (!output_text) return std::unexpected(output_text.error());
  // A file that does not parse is never an exact match, whatever the donor held.
  if (!is_well_formed_xml(*output_text)) return true;
  if (operation.eventXmlPatch.value_or(false)) {
    return transplant_event_xml(*donor_text, *base_text, record->second, options) != *output_text;
  }
  return *donor_text != *output_text;
}

// The transplanted events whose output file is not what the transplant should have written, in
// path order; one progress step per event.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> events_unlike_expected_xml(
    const ApplyContext& context, const TransplantOptions& options,
    const TransplantedEvents& transplanted, const ValidateProgress& report) {
  const ProjectInventory& target = *context.targetInventory;
  const CancelFlag& cancel = context.cancel->cancel;
  std::vector<std::string> different;
  // Each comparison reads three files and transplants once: they run on the pool a batch at a
  // time, and each batch is reported in order before the next starts, so that the first failure
  // in event order is the one returned and progress keeps moving.
  using TransplantedEntry = TransplantedEvents::value_type;
  std::vector<const TransplantedEntry*> entries;
  entries.reserve(transplanted.size());
  for (const TransplantedEntry& entry : transplanted)
    entries.push_back(&entry);
  constexpr std::size_t COMPARE_BATCH = 256;
  std::uint64_t i = 0;
  for (std::size_t first = 0; first < entries.size(); first += COMPARE_BATCH) {
    const std::span<const TransplantedEntry* const> batch(
        entries.data() + first, std::min(COMPARE_BATCH, entries.size() - first));
    const auto differences = parallel_map(
        batch, DEFAULT_POOL_WORKERS, {},
        [&](const TransplantedEntry* entry) -> std::expected<bool, std::string> {
          if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
          return differs_from_expected_xml(context, options, target, entry->first, *entry->second);
        });
    for (std::size_t k = 0; k < batch.size(); ++k) {
      if (!differences[k]) return std::unexpected(differences[k].error());
      const std::string& path = batch[k]->first;
      if (*differences[k]) different.push_back(path);
      report(i + 2, path);
      ++i;
    }
  }
  return different;
}

// The user's events in the output: those the plan writes by id, and those whose file the plan
// writes. A user's event file not named by its id (its name kept as the bytes the file system
// gave) still is the user's event: it is known by the file the plan wrote.
std::unordered_set<std::string> user_event_ids_in_output(const MigrationPlan& plan,
                                                         const ProjectInventory& output) {
  std::unordered_set<std::string> user_ids = user_event_ids(plan);
  std::unordered_set<std::string> user_event_files;
  for (const PlanOperation& operation : plan.operations) {
    const std::string& destination = operation.destinationRelativePath;
    if (operation.operationKind == OperationKind::UserObject &&
        destination.starts_with(USER_EVENT_PREFIX) && destination.ends_with(USER_EVENT_SUFFIX)) {
      user_event_files.insert(normalize_relative_path(destination));
    }
  }
  for (const auto& [path, record] : output.events) {
    if (user_event_files.contains(normalize_relative_path(record.file))) user_ids.insert(record.id);
  }
  return user_ids;
}

// The transplanted events and the user's events whose output file references an object the
// output does not hold (nor the plan's nested ids), sorted by bytes.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> events_with_missing_references(
    const ApplyContext& context, const TransplantedEvents& transplanted,
    const ProjectInventory& output, const std::unordered_set<std::string>& user_ids,
    const ObjectIdSet& project_ids) {
  const MigrationPlan& plan = *context.plan;
  const ProjectInventory& target = *context.targetInventory;
  const CancelFlag& cancel = context.cancel->cancel;
  const std::unordered_set<std::string> embedded(plan.nestedObjectIds.begin(),
                                                 plan.nestedObjectIds.end());
  const KnownIds known{project_ids, embedded};

  std::vector<std::string> paths;
  paths.reserve(transplanted.size());
  for (const auto& entry : transplanted)
    paths.push_back(entry.first);
  const auto findings = parallel_map(
      paths, DEFAULT_POOL_WORKERS, {},
      [&](const std::string& path) -> std::expected<bool, std::string> {
        if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
        const auto record = target.events.find(path);
        if (record == target.events.end()) return false;
        auto text = read_output_event(context.appliedRoot, record->second);
        if (!text) return std::unexpected(text.error());
        for (const ObjectReference& reference : collect_external_references(*text, true)) {
          if (!known.contains(reference.id)) return true;
        }
        return false;
      });
  std::vector<std::string> with_missing;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    if (!findings[k]) return std::unexpected(findings[k].error());
    if (*findings[k]) with_missing.push_back(paths[k]);
  }

  for (const auto& [path, record] : output.events) {
    if (!user_ids.contains(record.id)) continue;
    if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
    auto text = read_output_event(context.appliedRoot, record);
    if (!text) return std::unexpected(text.error());
    for (const ObjectReference& reference : collect_external_references(*text, false)) {
      if (!known.contains(reference.id)) {
        with_missing.push_back(path);
        break;
      }
    }
  }
  std::sort(with_missing.begin(), with_missing.end());
  return with_missing;
}

// The read of every metadata file of the output, which reports no progress and needs nothing
// from the rest of the validation. It runs on the pool beside the read of the output's events and
// the comparison of the transplanted events, and is waited for before its findings are used (or
// dropped or waited for when the validation ends early).
class SideChecks {
 public:
  SideChecks(const fs::path& applied_root, const CancelFlag& cancel)
      : task_(run_beside(
            [applied_root, &cancel] { return read_output_metadata(applied_root, cancel); })) {}

  // Waits for the read; an internal fault in it is thrown here.
  void join() { metadata_ = task_.get(); }

  const std::expected<OutputMetadata, std::string>& metadata() const { return *metadata_; }

 private:
  std::optional<std::expected<OutputMetadata, std::string>> metadata_;
  SideTask<std::expected<OutputMetadata, std::string>> task_;
};

// The version of a file the apply wrote that the new project held before: its backup in a direct
// apply, the target's own file in a copy; none when the apply created it.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> text_before_apply(
    const ApplyContext& context, const std::string& relative) {
  std::expected<fs::path, std::string> before = std::unexpected(std::string());
  if (context.direct) {
    if (!context.backupRoot) return std::optional<std::string>{};
    before = resolve_project_path(*context.backupRoot, relative);
  } else {
    before = resolve_project_path(context.targetRoot, relative);
  }
  if (!before) return std::unexpected(before.error());
  if (!regular_file_size(*before)) return std::optional<std::string>{};
  auto text = read_text_file(*before);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// The sound file an AudioFile record names, relative to the project; empty when it names none.
std::string asset_of_record(std::string_view text) {
  const std::string asset_path = read_property_value(text, "assetPath");
  if (asset_path.empty()) return {};
  return normalize_relative_path("Assets/" + to_forward_slashes(asset_path));
}

// What one written metadata file points at that the output lacks.
struct WrittenFileFinding {
  std::vector<DanglingReference> references;
  std::optional<std::string> missingAsset;
};

// Each metadata file the apply wrote, read back: the references that resolve to no object of the
// output and, for an AudioFile record, a sound file that is not in the output. What the new
// project's own version of the file already pointed at in vain is not the apply's doing and is
// left out. References come in file order (byte order), then document order, once each.
[[nodiscard]] std::expected<WrittenFileFinding, std::string> written_file_finding(
    const ApplyContext& context, const std::string& relative, const KnownIds& known) {
  WrittenFileFinding finding;
  auto path = resolve_project_path(context.appliedRoot, relative);
  if (!path) return std::unexpected(path.error());
  if (!regular_file_size(*path)) return finding;
  auto text = read_text_file(*path);
  if (!text) return std::unexpected(text.error());
  std::vector<ObjectReference> unresolved;
  for (ObjectReference& reference : collect_external_references(*text, false)) {
    if (!known.contains(reference.id) &&
        std::ranges::find(unresolved, reference) == unresolved.end()) {
      unresolved.push_back(std::move(reference));
    }
  }
  std::string asset;
  if (relative.starts_with(AUDIO_FILE_PREFIX)) {
    asset = asset_of_record(*text);
    if (!asset.empty()) {
      auto asset_path = resolve_project_path(context.appliedRoot, asset);
      if (!asset_path || regular_file_size(*asset_path)) asset.clear();
    }
  }
  if (unresolved.empty() && asset.empty()) return finding;
  auto before = text_before_apply(context, relative);
  if (!before) return std::unexpected(before.error());
  std::vector<ObjectReference> earlier;
  if (*before) earlier = collect_external_references(**before, false);
  for (const ObjectReference& reference : unresolved) {
    if (std::ranges::find(earlier, reference) != earlier.end()) continue;
    finding.references.push_back(DanglingReference{relative, reference.relationship, reference.id});
  }
  if (!asset.empty() && !(*before && asset_of_record(**before) == asset)) {
    finding.missingAsset = std::move(asset);
  }
  return finding;
}

// The findings of every metadata file the plan writes, in byte order of the files; missing
// assets sorted by bytes, once each.
[[nodiscard]] std::expected<void, std::string> check_written_files(
    const ApplyContext& context, const ObjectIdSet& output_ids, MigrationValidation& validation) {
  const MigrationPlan& plan = *context.plan;
  const CancelFlag& cancel = context.cancel->cancel;
  const std::unordered_set<std::string> embedded(plan.nestedObjectIds.begin(),
                                                 plan.nestedObjectIds.end());
  const KnownIds known{output_ids, embedded};
  std::vector<std::string> written;
  for (const PlanOperation& operation : plan.operations) {
    const std::string& destination = operation.destinationRelativePath;
    if (!destination.starts_with("Metadata/")) continue;
    if (!strip_suffix_ignore_ascii_case(destination, ".xml")) continue;
    written.push_back(destination);
  }
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  const auto findings = parallel_map(
      written, DEFAULT_POOL_WORKERS, {},
      [&](const std::string& relative) -> std::expected<WrittenFileFinding, std::string> {
        if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
        return written_file_finding(context, relative, known);
      });
  for (const auto& finding : findings) {
    if (!finding) return std::unexpected(finding.error());
    validation.danglingReferences.insert(validation.danglingReferences.end(),
                                         finding->references.begin(), finding->references.end());
    if (finding->missingAsset) validation.missingAssetFiles.push_back(*finding->missingAsset);
  }
  std::sort(validation.missingAssetFiles.begin(), validation.missingAssetFiles.end());
  validation.missingAssetFiles.erase(
      std::unique(validation.missingAssetFiles.begin(), validation.missingAssetFiles.end()),
      validation.missingAssetFiles.end());
  return {};
}

// The output's events against the target's: the paths gone, the paths added (the user's own
// apart), and whether the surface is unchanged.
void compare_event_surface(const ProjectInventory& target, const ProjectInventory& output,
                           const std::unordered_set<std::string>& user_ids,
                           MigrationValidation& validation) {
  for (const auto& [path, record] : target.events) {
    if (!output.events.contains(path)) validation.missingEventPaths.push_back(path);
  }
  std::sort(validation.missingEventPaths.begin(), validation.missingEventPaths.end());
  std::vector<std::string> added;
  for (const auto& [path, record] : output.events) {
    if (!target.events.contains(path)) added.push_back(path);
  }
  std::sort(added.begin(), added.end());
  auto [user_added, other_added] = partition_event_paths(added, user_ids, output);
  validation.addedUserEventPaths = std::move(user_added);
  validation.addedEventPaths = std::move(other_added);
  validation.eventSurfaceUnchanged =
      validation.missingEventPaths.empty() && validation.addedEventPaths.empty();
  validation.outputEventCount = output.events.size();
  validation.targetEventCount = target.events.size();
}

}  // namespace

std::unordered_set<std::string> user_event_ids(const MigrationPlan& plan) {
  std::unordered_set<std::string> ids;
  for (const PlanOperation& operation : plan.operations) {
    const std::string& destination = operation.destinationRelativePath;
    if (operation.operationKind != OperationKind::UserObject) continue;
    if (destination.size() < USER_EVENT_PREFIX.size() + USER_EVENT_SUFFIX.size()) continue;
    if (!destination.starts_with(USER_EVENT_PREFIX) || !destination.ends_with(USER_EVENT_SUFFIX)) {
      continue;
    }
    ids.insert(destination.substr(
        USER_EVENT_PREFIX.size(),
        destination.size() - USER_EVENT_PREFIX.size() - USER_EVENT_SUFFIX.size()));
  }
  return ids;
}

std::pair<std::vector<std::string>, std::vector<std::string>> partition_event_paths(
    const std::vector<std::string>& added, const std::unordered_set<std::string>& user_ids,
    const ProjectInventory& output) {
  std::pair<std::vector<std::string>, std::vector<std::string>> parts;
  for (const std::string& path : added) {
    const auto record = output.events.find(path);
    const bool user = record != output.events.end() && user_ids.contains(record->second.id);
    (user ? parts.first : parts.second).push_back(path);
  }
  return parts;
}

std::expected<MigrationValidation, std::string> validate_apply_output(
    const ApplyContext& context, const TransplantOptions& options,
    std::uint64_t identical_files_skipped, std::uint64_t verified_output_files) {
  const MigrationPlan& plan = *context.plan;
  const ProjectInventory& target = *context.targetInventory;
  const CancelFlag& cancel = context.cancel->cancel;

  const TransplantedEvents transplanted = transplanted_events(plan);
  const std::uint64_t n = transplanted.size();
  const ValidateProgress report{context.reporter,
                                context.direct ? VALIDATE_DIRECT_PHASE : APPLY_STAGE_VALIDATE.phase,
                                apply_stage_index(context.reporter, APPLY_STAGE_VALIDATE), n + 1};
  report(0, std::nullopt);
  SideChecks side(context.appliedRoot, cancel);

  auto output_read = read_project_inventory(context.appliedRoot.native(), "output",
                                            context.progress, {.light = true}, cancel);
  if (!output_read) return std::unexpected(output_read.error());
  const ProjectInventory& output = *output_read;
  report(1, "surface");

  MigrationValidation validation;
  validation.transplantedEventsDifferentFromDonorSound =
      events_unlike_donor_sound(transplanted, *context.donorInventory, output);

  auto unlike_expected = events_unlike_expected_xml(context, options, transplanted, report);
  if (!unlike_expected) return std::unexpected(unlike_expected.error());
  validation.transplantedEventsDifferentFromExpectedXml = std::move(*unlike_expected);

  const std::unordered_set<std::string> user_ids = user_event_ids_in_output(plan, output);
  side.join();
  if (!side.metadata()) return std::unexpected(side.metadata().error());
  const OutputMetadata& metadata = *side.metadata();
  auto with_missing =
      events_with_missing_references(context, transplanted, output, user_ids, metadata.ids);
  if (!with_missing) return std::unexpected(with_missing.error());
  validation.transplantedEventsWithMissingReferences = std::move(*with_missing);
  validation.malformedMetadataFiles = metadata.malformed;
  if (auto checked = check_written_files(context, metadata.ids, validation); !checked) {
    return std::unexpected(checked.error());
  }

  compare_event_surface(target, output, user_ids, validation);

  validation.identicalFilesSkipped = identical_files_skipped;
  validation.transplantedEventCount = n;
  validation.transplantedEventsExactMatch =
      n - validation.transplantedEventsDifferentFromExpectedXml.size();
  validation.transplantedEventsMatchingDonorSound =
      n - validation.transplantedEventsDifferentFromDonorSound.size();
  validation.verifiedOutputFiles = verified_output_files;

  report(n + 1, validation.eventSurfaceUnchanged ? "surface-ok" : "surface-changed", true);
  return validation;
}

}  // namespace tolvaric::fmod
