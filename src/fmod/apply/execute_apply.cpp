#include "fmod/apply/execute_apply.h"
#include "support/json.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <set>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "fmod/apply/apply_files.h"
#include "fmod/apply/output_validation.h"
#include "fmod/apply/target_copy.h"
#include "fmod/apply/undo_record.h"
#include "fmod/apply/written_content.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/plan/master_asset_folder.h"
#include "fmod/plan/plan_order.h"
#include "fmod/plan/plan_paths.h"
#include "fmod/plan/plan_time.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/system_error.h"
#include "fmod/project_files/tree_copy.h"
#include "fmod/xml/event_transplant.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

// Creates the folder with its missing parents. Errors carry the folder's path.
[[nodiscard]] std::expected<void, std::string> create_folders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected(format_path_error(folder, error));
  return {};
}

// The folders between the root and the folder that do not exist yet, deepest first.
std::vector<std::string> missing_folders(const fs::path& root, const std::string& relative_folder) {
  std::vector<std::string> missing;
  for (fs::path probe = relative_folder; !probe.empty(); probe = probe.parent_path()) {
    if (entry_exists(root / probe)) break;
    missing.push_back(probe.generic_string());
  }
  return missing;
}

TransplantOptions transplant_options_of(const MigrationPlan& plan) {
  TransplantOptions options;
  options.leftOutAutomators.insert(plan.leftOutAutomators.begin(), plan.leftOutAutomators.end());
  options.donorRoutingEvents.insert(plan.donorRoutingEvents.begin(), plan.donorRoutingEvents.end());
  return options;
}

// Whether a plain copy would change nothing: the plan saw a destination of the source's size, and
// both are still regular files of one size with the same bytes.
[[nodiscard]] std::expected<bool, std::string> plain_copy_is_identical(
    const PlanOperation& operation, const fs::path& source, const fs::path& destination) {
  if (!operation.destinationExists || operation.destinationSize != operation.sourceSize) {
    return false;
  }
  const auto source_size = regular_file_size(source);
  const auto destination_size = regular_file_size(destination);
  if (!source_size || !destination_size || *source_size != *destination_size) return false;
  return files_have_same_content(source, destination);
}

class ApplyRun {
 public:
  ApplyRun(const ApplyContext& context, const TransplantOptions& options)
      : context_(context), options_(options) {}

  // Applies every operation in the apply order. The work of each file (reading, transplanting,
  // its backup, its new contents) runs on the pool into a temporary file beside its
  // destination; only then, in the apply order, are the temporary files renamed over their
  // destinations and the files reported. In direct mode every backup is therefore on the disk
  // before the first file is replaced, and a failure replaces nothing past the operation that
  // failed, as a one-by-one apply would leave it.
  [[nodiscard]] std::expected<AppliedFiles, std::string> apply_all() {
    const std::vector<const PlanOperation*> order =
        apply_operation_order(context_.plan->operations);
    const std::size_t n = order.size();
    report_apply_stage(context_.reporter, APPLY_STAGE_FILES, 0, n);

    // A destination written twice is written the second time in its turn, on the first one's
    // result, and never beside it on the pool.
    std::vector<std::size_t> indices;
    std::vector<bool> in_turn(n, false);
    {
      std::unordered_set<std::string> destinations;
      for (std::size_t i = 0; i < n; ++i) {
        if (destinations.insert(normalize_relative_path(order[i]->destinationRelativePath))
                .second) {
          indices.push_back(i);
        } else {
          in_turn[i] = true;
        }
      }
    }
    // Work past the first failure is wasted: a one-by-one apply would never have reached it.
    std::atomic<std::size_t> first_failure{n};
    std::vector<std::expected<Staged, std::string>> staged =
        parallel_map(indices, DEFAULT_POOL_WORKERS, {}, [&](std::size_t i) {
          if (i > first_failure.load(std::memory_order_relaxed)) {
            return std::expected<Staged, std::string>(Staged{});
          }
          auto done = stage_one(*order[i]);
          if (!done) {
            std::size_t seen = first_failure.load();
            while (i < seen && !first_failure.compare_exchange_weak(seen, i)) {
            }
          }
          return done;
        });
    std::vector<Staged*> of_operation(n, nullptr);
    std::vector<std::optional<std::string>> failure(n);
    for (std::size_t k = 0; k < indices.size(); ++k) {
      if (staged[k]) {
        of_operation[indices[k]] = &*staged[k];
      } else {
        failure[indices[k]] = staged[k].error();
      }
    }
    std::size_t stop = first_failure.load();
    if (context_.direct) {
      flush_staged(of_operation, stop, failure);
      sync_backup_folders(of_operation, stop, failure);
    }

    auto discard_from = [&](std::size_t from) {
      for (std::size_t i = from; i < n; ++i) {
        Staged* staged = of_operation[i];
        if (!staged) continue;
        if (staged->temporary) discard_staged(*staged->temporary);
        if (staged->backupTemporary) discard_staged(*staged->backupTemporary);
        // A backup that is still a second name of its untouched destination is no backup: a
        // later edit of the file in place would change it too.
        if (staged->backup && same_file(*staged->backup, staged->destination)) {
          discard_staged(*staged->backup);
        }
      }
    };
    if (context_.direct) {
      // Every file replaced from here on has its new contents in the record first.
      std::vector<std::pair<std::string, WrittenContent>> contents;
      std::vector<bool> existed;
      for (std::size_t i = 0; i < stop; ++i) {
        const Staged* staged = of_operation[i];
        if (!staged || !staged->written) continue;
        contents.emplace_back(order[i]->destinationRelativePath, *staged->written);
        existed.push_back(staged->destinationExists);
      }
      if (auto noted = note_written(contents, existed); !noted) {
        discard_from(0);
        return std::unexpected(noted.error());
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      const PlanOperation& operation = *order[i];
      std::expected<void, std::string> applied;
      if (in_turn[i]) {
        applied = apply_one(operation);
      } else if (auto ok = check_cancelled(context_.cancel->cancel); !ok) {
        applied = ok;
      } else if (failure[i]) {
        applied = std::unexpected(*failure[i]);
      } else {
        applied = commit_one(operation, *of_operation[i]);
      }
      if (!applied) {
        discard_from(i);
        return std::unexpected(applied.error());
      }
      report_apply_stage(context_.reporter, APPLY_STAGE_FILES, i + 1, n,
                         operation.destinationRelativePath, i + 1 == n);
    }
    if (context_.direct) {
      if (auto synced = sync_written_folders(); !synced) return std::unexpected(synced.error());
    }
    return std::move(files_);
  }

  // Direct mode, before the first write: the undo record of every file the operations may
  // overwrite or create, written durably into the backup folder. A path that leaves the project
  // (the destination, its backup, the record itself) refuses the whole apply here, with nothing
  // written into the project.
  [[nodiscard]] std::expected<void, std::string> write_undo_record_first() {
    // Each operation's part of the record is looked up on the pool (nothing is written yet, so
    // every lookup sees the project as it was) and the parts are put together in the apply order,
    // the first refused path in that order refusing the apply.
    const std::vector<const PlanOperation*> order =
        apply_operation_order(context_.plan->operations);
    const auto parts =
        parallel_map(order, DEFAULT_POOL_WORKERS, {},
                     [this](const PlanOperation* operation) { return undo_part_of(*operation); });
    UndoRecord record;
    record.projectPath = context_.appliedRoot.native();
    record_ = std::move(record);
    std::set<std::string> folders;
    for (const auto& part : parts) {
      if (!part) return std::unexpected(part.error());
      switch (part->kind) {
        case UndoPart::Kind::Nothing:
          break;
        case UndoPart::Kind::Overwrite:
          entry_for(part->relative, true);
          break;
        case UndoPart::Kind::Create:
          entry_for(part->relative, false);
          folders.insert(part->missingFolders.begin(), part->missingFolders.end());
          break;
      }
    }
    const std::string manifest = manifest_file_name(true, context_.stamp);
    if (!entry_exists(context_.appliedRoot / manifest)) entry_for(manifest, false);
    UndoRecord& record_written = *record_;
    // Deepest first: a longer path never lies above a shorter one.
    record_written.folders.assign(folders.begin(), folders.end());
    std::stable_sort(
        record_written.folders.begin(), record_written.folders.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    if (auto place = resolve_backup_path(std::string(UNDO_RECORD_FILE_NAME)); !place) {
      record_.reset();
      return std::unexpected(place.error());
    }
    if (auto written = write_undo_record(*context_.backupRoot, record_written); !written) {
      record_.reset();
      return written;
    }
    return {};
  }

  // Direct mode: the record on disk says what the apply writes into each file before the file is
  // replaced, so that a restore can tell the apply's bytes from a later edit.
  [[nodiscard]] std::expected<void, std::string> note_written(
      const std::vector<std::pair<std::string, WrittenContent>>& contents,
      const std::vector<bool>& existed) {
    if (!record_) return {};
    bool added = false;
    for (std::size_t k = 0; k < contents.size(); ++k) {
      UndoEntry& entry = entry_for(contents[k].first, existed[k]);
      if (std::ranges::find(entry.written, contents[k].second) == entry.written.end()) {
        entry.written.push_back(contents[k].second);
        added = true;
      }
    }
    if (!added) return {};
    return write_undo_record(*context_.backupRoot, *record_);
  }

  // Direct mode, after the manifest: nothing is left to undo.
  [[nodiscard]] std::expected<void, std::string> finish_undo_record() {
    if (!record_) return {};
    record_->state = UndoState::Finished;
    return write_undo_record(*context_.backupRoot, *record_);
  }

  bool undo_record_written() const { return record_.has_value(); }

 private:
  // The record's entry of a destination, added (as overwritten when it exists, else as created)
  // when the record has none yet: a destination written twice has one entry.
  UndoEntry& entry_for(const std::string& relative, bool exists) {
    const std::string key = normalize_relative_path(relative);
    const auto found = entries_.find(key);
    if (found != entries_.end()) {
      return found->second.first ? record_->overwrites[found->second.second]
                                 : record_->creates[found->second.second];
    }
    std::vector<UndoEntry>& list = exists ? record_->overwrites : record_->creates;
    list.push_back(UndoEntry{key, {}});
    entries_.emplace(key, std::make_pair(exists, list.size() - 1));
    return list.back();
  }

  // One operation's part of the undo record: the destination it overwrites or creates (with the
  // folders it creates), or nothing when its source is gone.
  struct UndoPart {
    enum class Kind { Nothing, Overwrite, Create } kind = Kind::Nothing;
    std::string relative;
    std::vector<std::string> missingFolders;
  };

  struct OperationPaths {
    fs::path source;
    fs::path destination;
  };

  // The operation's source in the donor and destination in the project applied to; a path that
  // leaves its project is refused.
  [[nodiscard]] std::expected<OperationPaths, std::string> resolve_paths(
      const PlanOperation& operation) const {
    auto source = resolve_project_path(context_.donorRoot, operation.sourceRelativePath);
    if (!source) return std::unexpected(source.error());
    auto destination =
        resolve_project_path(context_.appliedRoot, operation.destinationRelativePath);
    if (!destination) return std::unexpected(destination.error());
    return OperationPaths{std::move(*source), std::move(*destination)};
  }

  // Runs on the pool before anything is written. A path that leaves the project (the source, the
  // destination, its backup) is an error.
  [[nodiscard]] std::expected<UndoPart, std::string> undo_part_of(
      const PlanOperation& operation) const {
    auto paths = resolve_paths(operation);
    if (!paths) return std::unexpected(paths.error());
    UndoPart part;
    if (!entry_exists(paths->source)) return part;
    part.relative = normalize_relative_path(operation.destinationRelativePath);
    if (entry_exists(paths->destination)) {
      auto backup = resolve_backup_path(operation.destinationRelativePath);
      if (!backup) return std::unexpected(backup.error());
      part.kind = UndoPart::Kind::Overwrite;
    } else {
      part.kind = UndoPart::Kind::Create;
      part.missingFolders =
          missing_folders(context_.appliedRoot, fs::path(part.relative).parent_path().string());
    }
    return part;
  }

  // One operation settled on the pool, before any destination is replaced.
  struct Staged {
    enum class Outcome { Nothing, Identical, Write } outcome = Outcome::Nothing;
    std::filesystem::path destination;
    bool destinationExists = false;
    // Write: the new contents beside the destination, not yet renamed over it.
    std::optional<std::filesystem::path> temporary;
    // Direct mode: the backup of the destination, and until it is flushed and renamed into its
    // place the temporary file beside it that holds it.
    std::optional<std::filesystem::path> backup;
    std::optional<std::filesystem::path> backupTemporary;
    // Direct mode, Write: what the temporary file holds.
    std::optional<WrittenContent> written;
  };

  // The new contents of a destination: the bytes to write, none for a copy of the source, or
  // nothing at all when the destination already holds them.
  struct Contents {
    bool identical = false;
    std::optional<std::string> bytes;
  };

  [[nodiscard]] std::expected<Contents, std::string> contents_of(const PlanOperation& operation,
                                                                 const fs::path& source,
                                                                 const fs::path& destination,
                                                                 bool destination_exists) const {
    if (operation.operationKind == OperationKind::EventXml &&
        operation.eventXmlPatch.value_or(false)) {
      auto donor_text = read_text_file(source);
      if (!donor_text) return std::unexpected(donor_text.error());
      std::string current_text;
      if (destination_exists) {
        auto read = read_text_file(destination);
        if (!read) return std::unexpected(read.error());
        current_text = std::move(*read);
      } else {
        current_text = *donor_text;
      }
      std::string new_text = *donor_text;
      if (!operation.eventPaths.empty()) {
        const auto& events = context_.targetInventory->events;
        if (auto record = events.find(operation.eventPaths.front()); record != events.end()) {
          new_text = transplant_event_xml(*donor_text, current_text, record->second, options_);
        }
      }
      // Without a destination nothing holds the text yet, whatever the comparison says.
      if (destination_exists && new_text == current_text) return Contents{true, std::nullopt};
      return Contents{false, std::move(new_text)};
    }
    if (const auto& move = context_.plan->masterAssetFolderMove;
        move && is_metadata_file_destination(operation.destinationRelativePath)) {
      auto retargeted = retargeted_source_bytes(source, *move);
      if (!retargeted) return std::unexpected(retargeted.error());
      if (*retargeted) {
        if (destination_exists) {
          auto current = read_file_bytes(destination);
          if (!current) return std::unexpected(format_path_error(destination, current.error()));
          if (*current == **retargeted) return Contents{true, std::nullopt};
        }
        return Contents{false, std::move(*retargeted)};
      }
    }
    auto identical = plain_copy_is_identical(operation, source, destination);
    if (!identical) return std::unexpected(identical.error());
    return Contents{*identical, std::nullopt};
  }

  // Runs on the pool: reads and transplants, backs the destination up (direct mode) and writes
  // the new contents beside it. Nothing in the project is replaced here, and in direct mode
  // nothing is flushed yet: the backups and new contents of all operations are flushed side by
  // side afterwards (flush_staged).
  [[nodiscard]] std::expected<Staged, std::string> stage_one(const PlanOperation& operation) const {
    if (auto ok = check_cancelled(context_.cancel->cancel); !ok) return std::unexpected(ok.error());
    auto paths = resolve_paths(operation);
    if (!paths) return std::unexpected(paths.error());
    const fs::path& source = paths->source;
    const fs::path& destination = paths->destination;
    Staged staged;
    // A source that vanished after planning is passed over; the validation lists what it meant.
    if (!entry_exists(source)) return staged;
    staged.destination = destination;
    staged.destinationExists = entry_exists(destination);
    auto contents = contents_of(operation, source, destination, staged.destinationExists);
    if (!contents) return std::unexpected(contents.error());
    if (contents->identical) {
      staged.outcome = Staged::Outcome::Identical;
      return staged;
    }
    if (context_.direct && staged.destinationExists) {
      auto backup_path = resolve_backup_path(operation.destinationRelativePath);
      if (!backup_path) return std::unexpected(backup_path.error());
      if (auto made = create_folders(backup_path->parent_path()); !made) {
        return std::unexpected(made.error());
      }
      auto backup_temporary = stage_backup(destination, *backup_path);
      if (!backup_temporary) return std::unexpected(backup_temporary.error());
      staged.backup = *backup_path;
      staged.backupTemporary = std::move(*backup_temporary);
    }
    const auto drop_backup = [&] {
      if (staged.backupTemporary) discard_staged(*staged.backupTemporary);
    };
    if (auto made = create_folders(destination.parent_path()); !made) {
      drop_backup();
      return std::unexpected(made.error());
    }
    auto temporary = contents->bytes ? stage_bytes(destination, *contents->bytes, false)
                                     : stage_copy(source, destination, false);
    if (!temporary) {
      drop_backup();
      return std::unexpected(temporary.error());
    }
    staged.outcome = Staged::Outcome::Write;
    staged.temporary = std::move(*temporary);
    if (context_.direct) {
      auto written = contents->bytes ? std::expected<std::optional<WrittenContent>, std::string>(
                                           content_of_bytes(*contents->bytes))
                                     : content_of_file(*staged.temporary);
      if (!written || !*written) {
        drop_backup();
        discard_staged(*staged.temporary);
        return std::unexpected(
            format_path_error(destination, written ? system_error_text(EINVAL) : written.error()));
      }
      staged.written = std::move(**written);
    }
    return staged;
  }

  // Direct mode, between staging and the first rename: every staged file of the operations before
  // `stop` flushed (a flush mostly waits for the disk, so they all wait at once), and each backup
  // renamed into its place once its data is on the disk. A file that cannot be flushed or a
  // backup that cannot be put in place fails its operation, and nothing from there on is
  // replaced; the temporary files of failed operations are removed.
  void flush_staged(const std::vector<Staged*>& of_operation, std::size_t& stop,
                    std::vector<std::optional<std::string>>& failure) {
    struct Flush {
      std::size_t operation;
      bool backup;
    };
    std::vector<Flush> flushes;
    for (std::size_t i = 0; i < stop; ++i) {
      if (!of_operation[i]) continue;
      if (of_operation[i]->backupTemporary) flushes.push_back({i, true});
      if (of_operation[i]->temporary) flushes.push_back({i, false});
    }
    std::vector<std::optional<std::string>> errors(flushes.size());
    run_waiting_on_disk(flushes.size(), FLUSH_WORKERS, [&](std::size_t k) {
      Staged& staged = *of_operation[flushes[k].operation];
      if (!flushes[k].backup) {
        if (auto synced = sync_file(*staged.temporary, staged.destination); !synced) {
          errors[k] = synced.error();
        }
        return;
      }
      const fs::path temporary = *staged.backupTemporary;
      std::expected<void, std::string> done = sync_file(temporary, *staged.backup);
      if (done) {
        done = commit_staged(temporary, *staged.backup);
      } else {
        discard_staged(temporary);
      }
      // Renamed or removed: either way no temporary file is left to discard.
      staged.backupTemporary.reset();
      if (!done) errors[k] = done.error();
    });
    for (std::size_t k = 0; k < flushes.size(); ++k) {
      const std::size_t i = flushes[k].operation;
      if (errors[k] && i < stop) {
        failure[i] = std::move(errors[k]);
        stop = i;
      }
    }
  }

  // Direct mode, between staging and the first rename: the backups' names reach the disk with
  // their folders, each folder once. A folder that cannot be flushed fails the first operation
  // whose backup lies in it, and nothing from there on is replaced.
  void sync_backup_folders(const std::vector<Staged*>& of_operation, std::size_t& stop,
                           std::vector<std::optional<std::string>>& failure) {
    std::vector<std::pair<fs::path, std::size_t>> folders;  // folder, first operation in it
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < stop; ++i) {
      if (!of_operation[i] || !of_operation[i]->backup) continue;
      // Before `stop` every backup is in place (flush_staged).
      backed_up_.insert(of_operation[i]->backup->native());
      // The folders the backup's own folder hangs from may be new too; their entries count as
      // much as the backup's name.
      const fs::path& root = *context_.backupRoot;
      for (fs::path folder = of_operation[i]->backup->parent_path();
           seen.insert(folder.native()).second; folder = folder.parent_path()) {
        folders.emplace_back(folder, i);
        if (folder == root || folder == folder.parent_path() || !path_starts_with(folder, root)) {
          break;
        }
      }
    }
    std::vector<std::expected<void, std::string>> synced(folders.size());
    run_waiting_on_disk(folders.size(), FLUSH_WORKERS,
                        [&](std::size_t k) { synced[k] = sync_folder(folders[k].first); });
    for (std::size_t k = 0; k < folders.size(); ++k) {
      const std::size_t i = folders[k].second;
      if (!synced[k] && i < stop) {
        failure[i] = synced[k].error();
        stop = i;
      }
    }
  }

  // In the apply order: the staged file renamed over its destination and accounted for.
  [[nodiscard]] std::expected<void, std::string> commit_one(const PlanOperation& operation,
                                                            Staged& staged) {
    switch (staged.outcome) {
      case Staged::Outcome::Nothing:
        return {};
      case Staged::Outcome::Identical:
        return count_identical();
      case Staged::Outcome::Write:
        break;
    }
    CopiedFileRecord record{std::nullopt, operation.destinationRelativePath, operation.id,
                            operation.sourceRelativePath};
    if (staged.backup) record.backupRelativePath = operation.destinationRelativePath;
    const fs::path temporary = std::move(*staged.temporary);
    staged.temporary.reset();
    if (auto written = commit_staged(temporary, staged.destination); !written) return written;
    written_folders_.insert(staged.destination.parent_path().native());
    if (entry_exists(staged.destination)) ++files_.verifiedOutputFiles;
    files_.records.push_back(std::move(record));
    return {};
  }

  // A destination's second write, in its turn, one file at a time.
  [[nodiscard]] std::expected<void, std::string> apply_one(const PlanOperation& operation) {
    if (auto ok = check_cancelled(context_.cancel->cancel); !ok) return ok;
    auto source = resolve_project_path(context_.donorRoot, operation.sourceRelativePath);
    if (!source) return std::unexpected(source.error());
    auto destination =
        resolve_project_path(context_.appliedRoot, operation.destinationRelativePath);
    if (!destination) return std::unexpected(destination.error());
    if (!entry_exists(*source)) return {};

    const bool destination_exists = entry_exists(*destination);
    auto contents = contents_of(operation, *source, *destination, destination_exists);
    if (!contents) return std::unexpected(contents.error());
    if (contents->identical) return count_identical();
    return write(operation, *destination, destination_exists, [&](const fs::path& target) {
      return contents->bytes ? stage_bytes(target, *contents->bytes, context_.direct)
                             : stage_copy(*source, target, context_.direct);
    });
  }

  // The backup's place inside the backup root, refused like any other path when it would leave
  // the project: the backup root lies inside the project, and a link on the way to it (the
  // backup folder itself made a link) must not carry the user's files elsewhere.
  [[nodiscard]] std::expected<fs::path, std::string> resolve_backup_path(
      const std::string& relative) const {
    auto backup_path = resolve_project_path(*context_.backupRoot, relative);
    if (!backup_path) return backup_path;
    const fs::path inside = context_.backupRoot->lexically_relative(context_.appliedRoot);
    if (inside.empty() || *inside.begin() == "..") return backup_path;
    if (!resolve_project_path(context_.appliedRoot, (inside / relative).generic_string())) {
      // When the backups folder itself leads out of the project, that folder is what the user
      // must look at, not the file that happened to be backed up first.
      fs::path folder;
      for (const fs::path& part : inside) {
        folder /= part;
        if (!resolve_project_path(context_.appliedRoot, folder.generic_string())) {
          return std::unexpected(std::string(PATH_OUTSIDE_PROJECT) + folder.generic_string());
        }
      }
      return std::unexpected(std::string(PATH_OUTSIDE_PROJECT) + relative);
    }
    return backup_path;
  }

  [[nodiscard]] std::expected<void, std::string> count_identical() {
    ++files_.identicalFilesSkipped;
    ++files_.verifiedOutputFiles;
    return {};
  }

  template <class Stager>
  [[nodiscard]] std::expected<void, std::string> write(const PlanOperation& operation,
                                                       const fs::path& destination,
                                                       bool destination_exists, Stager&& stage) {
    CopiedFileRecord record{std::nullopt, operation.destinationRelativePath, operation.id,
                            operation.sourceRelativePath};
    if (context_.direct && destination_exists) {
      auto backup_path = resolve_backup_path(operation.destinationRelativePath);
      if (!backup_path) return std::unexpected(backup_path.error());
      // A destination written twice keeps the backup of the file as it was before the apply.
      // The backup is on the disk, under its own name, before the file is replaced: the undo
      // record counts on a file without a backup being untouched.
      if (backed_up_.insert(backup_path->native()).second) {
        if (auto made = create_folders(backup_path->parent_path()); !made) return made;
        if (auto copied = replace_file_with_copy(destination, *backup_path, true); !copied) {
          return copied;
        }
        if (auto synced = sync_folder(backup_path->parent_path()); !synced) return synced;
      }
      record.backupRelativePath = operation.destinationRelativePath;
    }
    if (auto made = create_folders(destination.parent_path()); !made) return made;
    auto staged = stage(destination);
    if (!staged) return std::unexpected(staged.error());
    if (context_.direct) {
      auto written = content_of_file(*staged);
      std::expected<void, std::string> noted;
      if (!written || !*written) {
        noted = std::unexpected(
            format_path_error(destination, written ? system_error_text(EINVAL) : written.error()));
      } else {
        noted =
            note_written({{operation.destinationRelativePath, **written}}, {destination_exists});
      }
      if (!noted) {
        discard_staged(*staged);
        return noted;
      }
    }
    if (auto written = commit_staged(*staged, destination); !written) return written;
    written_folders_.insert(destination.parent_path().native());
    if (entry_exists(destination)) ++files_.verifiedOutputFiles;
    files_.records.push_back(std::move(record));
    return {};
  }

  // Direct mode, after the last rename: the new names reach the disk, each folder once, and so
  // do the folders the apply created, before the manifest and the record say it is finished.
  [[nodiscard]] std::expected<void, std::string> sync_written_folders() {
    std::set<std::string> folders = written_folders_;
    if (record_) {
      for (const std::string& created : record_->folders) {
        auto folder = resolve_project_path(context_.appliedRoot, created);
        if (!folder) return std::unexpected(folder.error());
        folders.insert(folder->parent_path().native());
      }
    }
    const std::vector<std::string> list(folders.begin(), folders.end());
    std::vector<std::optional<std::string>> errors(list.size());
    run_waiting_on_disk(list.size(), FLUSH_WORKERS, [&](std::size_t k) {
      if (auto synced = sync_folder(list[k]); !synced) errors[k] = synced.error();
    });
    for (auto& error : errors) {
      if (error) return std::unexpected(std::move(*error));
    }
    return {};
  }

  const ApplyContext& context_;
  const TransplantOptions& options_;
  AppliedFiles files_;
  std::optional<UndoRecord> record_;
  // Destination -> (overwritten, index in its list of the record).
  std::unordered_map<std::string, std::pair<bool, std::size_t>> entries_;
  std::set<std::string> backed_up_;
  // The folders a replaced or new file was renamed into.
  std::set<std::string> written_folders_;
};

// The copy's name as the user is given it: the one it takes once whole.
const fs::path& shown_root(const ApplyContext& context) {
  return context.finishedRoot ? *context.finishedRoot : context.appliedRoot;
}

// Everything after the start of writing: the planned files, the validation and the manifest.
[[nodiscard]] std::expected<ApplyResult, std::string> apply_validate_and_record(
    const ApplyContext& context, const TransplantOptions& options, ApplyRun& run) {
  auto files = run.apply_all();
  if (!files) return std::unexpected(files.error());

  // A manifest says the copy is whole: everything the copy and the apply wrote, files and
  // folders, is on the disk before it. The flush waits on the disk and the validation only reads,
  // so the two run side by side; nothing is written into the copy until both have ended.
  SideTask<std::expected<void, std::string>> flushed;
  if (!context.direct) {
    flushed = run_beside([&context] { return sync_file_system(context.appliedRoot); });
  }

  auto validation = validate_apply_output(context, options, files->identicalFilesSkipped,
                                          files->verifiedOutputFiles);
  if (!validation) return std::unexpected(validation.error());

  const MigrationPlan& plan = *context.plan;
  const fs::path manifest_path =
      context.appliedRoot / manifest_file_name(context.direct, context.stamp);
  std::optional<std::string> backup_text;
  // Paths in the result and the manifest keep their bytes (the application reaches the copy
  // through them); their JSON shows ill-formed bytes replaced.
  if (context.direct && context.backupRoot) backup_text = context.backupRoot->native();

  MigrationManifest manifest;
  manifest.createdAt = plan_timestamp(PlanClock::now());
  manifest.appliedProjectPath = shown_root(context).native();
  manifest.applyMode = context.applyMode;
  manifest.backupRootPath = backup_text;
  manifest.copiedFiles = std::move(files->records);
  manifest.targetProjectPath = context.targetRoot.native();
  manifest.donorProjectPath = context.donorRoot.native();
  manifest.plan = manifest_plan_of(plan);
  manifest.reusedAnalysis = context.reused;
  manifest.validation = *validation;
  auto text = write_manifest_json(manifest);
  if (!text) return std::unexpected(text.error());
  if (context.direct) {
    const std::string name = manifest_file_name(true, context.stamp);
    if (auto noted =
            run.note_written({{name, content_of_bytes(*text)}}, {entry_exists(manifest_path)});
        !noted) {
      return std::unexpected(noted.error());
    }
  }
  if (flushed.valid()) {
    if (auto synced = flushed.get(); !synced) return std::unexpected(synced.error());
  }
  if (auto written = replace_file_with_bytes(manifest_path, *text, true); !written) {
    return std::unexpected(written.error());
  }
  // The manifest is on the disk before the record says that there is nothing left to undo, or
  // before the copy takes its name.
  if (auto synced = sync_folder(context.appliedRoot); !synced) {
    return std::unexpected(synced.error());
  }
  if (context.direct) {
    if (auto finished = run.finish_undo_record(); !finished) {
      return std::unexpected(finished.error());
    }
  }

  ApplyResult result;
  result.appliedProjectPath = shown_root(context).native();
  result.applyMode = context.applyMode;
  result.backupRootPath = backup_text;
  result.manifestPath = (shown_root(context) / manifest_path.filename()).native();
  result.operationSamples = plan.operationSamples;
  result.planSummary = plan.summary;
  result.validation = std::move(*validation);
  result.leftBehind = plan.leftBehind;
  return result;
}

// The error of a direct apply that failed past its commit point, after the project was put back
// from its undo record: the user must know whether their project is as it was.
std::string after_restore(std::string error, const ApplyContext& context) {
  auto restored = restore_from_undo_record(context.appliedRoot, *context.backupRoot);
  error += ' ';
  if (restored) {
    error += PROJECT_RESTORED_NOTE;
  } else {
    error += RESTORE_FAILED_NOTE;
    error += restored.error().message;
  }
  return error;
}

// The text of an internal fault, for the message that says what became of the project.
std::string fault_text(const std::exception_ptr& fault) {
  try {
    std::rethrow_exception(fault);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
}

}  // namespace

std::expected<ApplyResult, std::string> execute_apply(const ApplyContext& context,
                                                      ApplyTrace* trace) {
  const std::string applied_text = path_to_string(shown_root(context));
  if (context.direct) {
    if (auto committed = begin_uncancellable_phase(*context.cancel); !committed) {
      return std::unexpected(committed.error());
    }
  } else {
    report_apply_stage(context.reporter, APPLY_STAGE_COPY, 0, std::nullopt, applied_text);
    const ApplyProgressReporter& reporter = context.reporter;
    const CopyProgressCallback report_copy = [&reporter, &applied_text](std::uint64_t done,
                                                                        std::uint64_t total) {
      report_apply_stage(reporter, APPLY_STAGE_COPY, done, total, applied_text, done == total);
    };
    const bool existed = entry_exists(context.appliedRoot);
    std::expected<void, std::string> copied;
    if (context.startedCopy) {
      copied = context.startedCopy->finish(report_copy);
      // A copy that was done before its stage came had no chance to see a cancel made while its
      // records were reported; the apply stops where a copy running in its stage would have.
      if (copied) copied = check_cancelled(context.cancel->cancel);
    } else {
      copied = copy_project_tree(context.targetRoot, context.appliedRoot, context.cancel->cancel,
                                 report_copy);
    }
    if (trace) trace->createdAppliedRoot = !existed && entry_exists(context.appliedRoot);
    if (!copied) return std::unexpected(copied.error());
  }

  const TransplantOptions options = transplant_options_of(*context.plan);
  ApplyRun run(context, options);
  if (!context.direct) return apply_validate_and_record(context, options, run);

  // Past the commit point the project must end either fully migrated or as it was, also when
  // the process dies on the way: the undo record comes before the first write.
  if (auto recorded = run.write_undo_record_first(); !recorded) {
    return std::unexpected(recorded.error());
  }
  std::expected<ApplyResult, std::string> result;
  try {
    result = apply_validate_and_record(context, options, run);
  } catch (...) {
    // An internal fault past the commit point still owes the user the one thing they must know:
    // whether their project is as it was. It becomes the apply's error, with the fault's text.
    return std::unexpected(after_restore(fault_text(std::current_exception()), context));
  }
  if (!result) return std::unexpected(after_restore(result.error(), context));
  return result;
}

}  // namespace tolvaric::fmod
