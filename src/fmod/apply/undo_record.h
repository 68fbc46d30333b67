#pragma once
// The undo record of a direct apply: before its first write into the project, the apply writes
// into its backup folder every file it may overwrite (each backed up beside the record before it
// is replaced) and every file and folder it may create. A kill, a crash or a power cut part way
// then leaves a record that is still "writing", and the next direct apply into that project puts
// the project back from it before it does anything else. A failed apply restores the same way.
//
// The record lists what the apply intends, not what it did so far: a file listed as overwritten
// whose backup is not there yet was never touched (its backup is made, durably, before the file is
// replaced), nor was one whose backup is still a second name of the file itself (a backup made as
// a hard link, before the new file took the name), and a file listed as created that does not
// exist was never written. So one record
// written up front stays true for the whole apply, and a restore can run any number of times.

#include "fmod/mod/progress.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// The record's file name inside <project>/kwelb-fmod-migration-backups/<stamp>.
inline constexpr std::string_view UNDO_RECORD_FILE_NAME = "kwelb-fmod-migration-undo.json";

enum class UndoState {
  Writing,   // the apply may have changed the project; a restore is due
  Finished,  // the apply finished with its manifest; nothing to undo
  Restored,  // the project was put back from the backups
};

struct UndoRecord {
  UndoState state = UndoState::Writing;
  // Project-relative paths as the file system names them (bytes, not always UTF-8).
  std::vector<std::string> overwrites;  // each backed up at the same relative place in the backups
  std::vector<std::string> creates;     // files that did not exist before the apply
  std::vector<std::string> folders;     // folders that did not exist before, deepest first
};

// The record as text (JSON; a name that is not plain UTF-8 or holds "%" is percent-encoded so that
// its bytes come back exactly) and back. Reading fails with a message on anything malformed.
std::string undo_record_text(const UndoRecord& record);
std::expected<UndoRecord, std::string> parse_undo_record(std::string_view text);

// Writes the record into the backup folder (created when missing) through a temporary file that
// is flushed to disk and renamed over the record, then flushes the folder itself, so that the
// record on disk is always one whole version. Errors carry the record's path.
std::expected<void, std::string> write_undo_record(const std::filesystem::path& backup_root,
                                                   const UndoRecord& record);

// The backup folders of the project whose record is still "writing", newest stamp first. A record
// that cannot be read or parsed counts as unfinished too: it is only ever half there when the
// system failed under it, which is exactly when the project needs looking at; it then fails the
// restore with its message instead of being passed over.
std::vector<std::filesystem::path> find_unfinished_undo_records(
    const std::filesystem::path& project_root);

// Called after each entry a restore has dealt with: entries done so far and their number.
using RestoreProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Puts the project back as the record in backup_root describes it: every overwritten file whose
// backup exists is copied back (a backup that is a second name of the untouched file is removed
// instead), every created file is removed, temporary files that a cut-off
// write left beside them are removed, and the created folders go when they are empty; then the
// record is marked "restored". Every path is resolved inside its root (a record naming a place
// outside the project is refused). The number of files put back or removed, or the messages of
// what could not be restored, joined with "; ".
std::expected<std::uint64_t, std::string> restore_from_undo_record(
    const std::filesystem::path& project_root, const std::filesystem::path& backup_root,
    const RestoreProgress& progress = {});

}  // namespace tolvaric::fmod
