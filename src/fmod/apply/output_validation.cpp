#include "fmod/apply/output_validation.h"

#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <span>
#include <system_error>
#include <thread>

#include "fmod/analyze/project_reader.h"
#include "fmod/apply/apply_files.h"
#include "fmod/mod/internal_fault.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/project_files/project_paths.h"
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
std::expected<fs::path, std::string> transplant_base_file(const ApplyContext& context,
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
std::expected<bool, std::string> differs_from_expected_xml(const ApplyContext& context,
                                                           const TransplantOptions& options,
                                                           const ProjectInventory& target,
                                                           const std::string& event_path,
                                                           const PlanOperation& operation) {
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
std::expected<std::vector<std::string>, std::string> events_unlike_expected_xml(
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
std::expected<std::vector<std::string>, std::string> events_with_missing_references(
    const ApplyContext& context, const TransplantedEvents& transplanted,
    const ProjectInventory& output, const std::unordered_set<std::string>& user_ids,
    const std::expected<ObjectIdSet, std::string>& project_ids) {
  const MigrationPlan& plan = *context.plan;
  const ProjectInventory& target = *context.targetInventory;
  const CancelFlag& cancel = context.cancel->cancel;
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

// The reads of the output that report no progress and need nothing from the rest of the
// validation: the ids of every object the output holds and the planned metadata files that do not
// parse. They run on a thread of their own beside the read of the output's events and the
// comparison of the transplanted events, and are joined before their findings are used (or when
// the validation ends early).
class SideChecks {
 public:
  SideChecks(const MigrationPlan& plan, const fs::path& applied_root, const CancelFlag& cancel) {
    try {
      thread_ = std::jthread([this, &plan, applied_root, &cancel] {
        try {
          projectIds_ = collect_project_object_ids(applied_root, cancel);
          malformed_ = malformed_metadata_files(plan, applied_root, cancel);
        } catch (...) {
          fault_ = std::current_exception();
        }
      });
    } catch (const std::system_error& error) {
      throw InternalFault(std::string("the validation could not start a thread: ") + error.what());
    }
  }

  // Waits for both reads; an internal fault on the thread is thrown here.
  void join() {
    thread_.join();
    if (fault_) std::rethrow_exception(fault_);
  }

  const std::expected<ObjectIdSet, std::string>& project_ids() const { return *projectIds_; }
  const std::expected<std::vector<std::string>, std::string>& malformed() const {
    return *malformed_;
  }

 private:
  std::optional<std::expected<ObjectIdSet, std::string>> projectIds_;
  std::optional<std::expected<std::vector<std::string>, std::string>> malformed_;
  std::exception_ptr fault_;
  std::jthread thread_;  // last: joined before the results it writes are destroyed
};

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
  SideChecks side(plan, context.appliedRoot, cancel);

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
  auto with_missing =
      events_with_missing_references(context, transplanted, output, user_ids, side.project_ids());
  if (!with_missing) return std::unexpected(with_missing.error());
  validation.transplantedEventsWithMissingReferences = std::move(*with_missing);

  if (!side.malformed()) return std::unexpected(side.malformed().error());
  validation.malformedMetadataFiles = side.malformed().value();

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
