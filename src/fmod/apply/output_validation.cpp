#include "fmod/apply/output_validation.h"

#include <algorithm>
#include <map>
#include <span>

#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_files.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/xml/well_formed.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view USER_EVENT_PREFIX = "Metadata/Event/";
constexpr std::string_view USER_EVENT_SUFFIX = ".xml";

// Event path -> the last "event_xml" operation naming it; std::map keeps the paths in byte order.
using TransplantedEvents = std::map<std::string, const PlanOperation*>;

TransplantedEvents transplanted_events(const MigrationPlan& plan) {
  TransplantedEvents events;
  for (const PlanOperation& operation : plan.operations) {
    if (operation.operationKind != plan_kind::EVENT_XML) continue;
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
std::expected<std::string, std::string> read_output_event(const fs::path& applied_root,
                                                          const EventRecord& record) {
  auto path = resolve_project_path(applied_root, record.file);
  if (!path) return std::unexpected(path.error());
  return read_text_file(*path);
}

// Every metadata file the plan writes, read back from the output: those that are not
// well-formed XML, sorted by bytes. A file the apply passed over (its source vanished) is not
// there to be read and is listed elsewhere.
std::expected<std::vector<std::string>, std::string> malformed_metadata_files(
    const MigrationPlan& plan, const fs::path& applied_root, const CancelFlag& cancel) {
  std::vector<std::string> written;
  for (const PlanOperation& operation : plan.operations) {
    const std::string& destination = operation.destinationRelativePath;
    if (!destination.starts_with("Metadata/")) continue;
    if (!strip_suffix_ignore_ascii_case(destination, ".xml")) continue;
    written.push_back(destination);
  }
  std::sort(written.begin(), written.end());
  written.erase(std::unique(written.begin(), written.end()), written.end());
  const auto findings =
      parallel_map(written, DEFAULT_POOL_WORKERS, {},
                   [&](const std::string& relative) -> std::expected<bool, std::string> {
                     if (auto ok = check_cancelled(cancel); !ok) return std::unexpected(ok.error());
                     auto path = resolve_project_path(applied_root, relative);
                     if (!path) return std::unexpected(path.error());
                     if (!entry_exists(*path)) return false;
                     auto text = read_text_file(*path);
                     if (!text) return std::unexpected(text.error());
                     return !is_well_formed_xml(*text);
                   });
  std::vector<std::string> malformed;
  for (std::size_t k = 0; k < findings.size(); ++k) {
    if (!findings[k]) return std::unexpected(findings[k].error());
    if (*findings[k]) malformed.push_back(written[k]);
  }
  return malformed;
}

}  // namespace

std::unordered_set<std::string> user_event_ids(const MigrationPlan& plan) {
  std::unordered_set<std::string> ids;
  for (const PlanOperation& operation : plan.operations) {
    const std::string& destination = operation.destinationRelativePath;
    if (operation.operationKind != plan_kind::USER_OBJECT) continue;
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
  const ProjectInventory& donor = *context.donorInventory;
  const CancelFlag& cancel = context.cancel->cancel;

  const TransplantedEvents transplanted = transplanted_events(plan);
  const std::uint64_t n = transplanted.size();
  const std::string_view phase =
      context.direct ? VALIDATE_DIRECT_PHASE : APPLY_STAGE_VALIDATE.phase;
  const std::uint64_t stage = apply_stage_index(context.reporter, APPLY_STAGE_VALIDATE);
  auto report = [&](std::uint64_t current, std::optional<std::string> detail,
                    std::optional<bool> done) {
    report_apply_progress(context.reporter, APPLY_STAGE_VALIDATE.key, phase, stage, current, n + 1,
                          std::move(detail), done);
  };
  report(0, std::nullopt, std::nullopt);

  auto output_read = read_project_inventory(context.appliedRoot.native(), "output",
                                            context.progress, true, false, cancel);
  if (!output_read) return std::unexpected(output_read.error());
  const ProjectInventory& output = *output_read;
  report(1, "surface", std::nullopt);

  MigrationValidation validation;
  for (const auto& [path, operation] : transplanted) {
    const auto in_donor = donor.events.find(path);
    const auto in_output = output.events.find(path);
    const bool has_donor = in_donor != donor.events.end();
    const bool has_output = in_output != output.events.end();
    if (!has_donor && !has_output) continue;
    if (has_donor != has_output ||
        in_donor->second.soundSignature != in_output->second.soundSignature) {
      validation.transplantedEventsDifferentFromDonorSound.push_back(path);
    }
  }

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
          const std::string& event_path = entry->first;
          const PlanOperation* operation = entry->second;
          const auto record = target.events.find(event_path);
          if (record == target.events.end()) return true;
          auto source = resolve_project_path(context.donorRoot, operation->sourceRelativePath);
          if (!source) return std::unexpected(source.error());
          auto output_file = resolve_project_path(context.appliedRoot, record->second.file);
          if (!output_file) return std::unexpected(output_file.error());
          std::optional<fs::path> base;
          if (context.direct && context.backupRoot) {
            auto backup = resolve_project_path(*context.backupRoot, record->second.file);
            if (!backup) return std::unexpected(backup.error());
            if (entry_exists(*backup)) base = *backup;
          }
          if (!base) {
            auto original = resolve_project_path(context.targetRoot, record->second.file);
            if (!original) return std::unexpected(original.error());
            base = *original;
          }
          if (!entry_exists(*source) || !entry_exists(*base) || !entry_exists(*output_file)) {
            return true;
          }
          auto donor_text = read_text_file(*source);
          if (!donor_text) return std::unexpected(donor_text.error());
          auto base_text = read_text_file(*base);
          if (!base_text) return std::unexpected(base_text.error());
          auto output_text = read_text_file(*output_file);
          if (!output_text) return std::unexpected(output_text.error());
          // A file that does not parse is never an exact match, whatever the donor held.
          if (!is_well_formed_xml(*output_text)) return true;
          if (operation->eventXmlPatch.value_or(false)) {
            return transplant_event_xml(*donor_text, *base_text, record->second, options) !=
                   *output_text;
          }
          return *donor_text != *output_text;
        });
    for (std::size_t k = 0; k < batch.size(); ++k) {
      const std::expected<bool, std::string>& different = differences[k];
      if (!different) return std::unexpected(different.error());
      const std::string& path = batch[k]->first;
      if (*different) validation.transplantedEventsDifferentFromExpectedXml.push_back(path);
      report(i + 2, path, std::nullopt);
      ++i;
    }
  }

  auto project_ids = collect_project_object_ids(context.appliedRoot, cancel);
  if (!project_ids) return std::unexpected(project_ids.error());
  const std::unordered_set<std::string> embedded(plan.nestedObjectIds.begin(),
                                                 plan.nestedObjectIds.end());
  const KnownIds known{*project_ids, embedded};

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

  std::unordered_set<std::string> user_ids = user_event_ids(plan);
  // A user's event file not named by its id (its name kept as the bytes the file system gave)
  // still is the user's event: it is known by the file the plan wrote.
  std::unordered_set<std::string> user_event_files;
  for (const PlanOperation& operation : plan.operations) {
    const std::string& destination = operation.destinationRelativePath;
    if (operation.operationKind == plan_kind::USER_OBJECT &&
        destination.starts_with(USER_EVENT_PREFIX) && destination.ends_with(USER_EVENT_SUFFIX)) {
      user_event_files.insert(normalize_relative_path(destination));
    }
  }
  for (const auto& [path, record] : output.events) {
    if (user_event_files.contains(normalize_relative_path(record.file))) user_ids.insert(record.id);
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
  validation.transplantedEventsWithMissingReferences = std::move(with_missing);

  auto malformed = malformed_metadata_files(plan, context.appliedRoot, cancel);
  if (!malformed) return std::unexpected(malformed.error());
  validation.malformedMetadataFiles = std::move(*malformed);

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
