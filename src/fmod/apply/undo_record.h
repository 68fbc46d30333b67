#pragma once
// The undo record of a direct apply: before its first write into the project, the apply writes
// into its backup folder every file it may overwrite (each backed up beside the record before it
// is replaced) and every file and folder it may create. A kill, a crash or a power cut part way
// then leaves a record that is still "writing", and the next direct apply into that project puts
// the project back from it before it does anything else. A failed apply restores the same way.
//
// Before a file is replaced or created, the record on disk holds what the apply writes there (its
// size and hash), so a file whose written list is empty was never touched, and a restore can tell
// a file that still holds the apply's bytes from one the user changed since: only the first kind
// is put back or removed. Should any file the apply wrote have changed since, the restore changes
// nothing at all and names those files: the user went on working on the project as the cut-off
// apply left it, and putting back the other files around their edits would lose work as surely as
// overwriting them. A record that does not fit the project (written for another folder, naming a
// file no apply writes) restores nothing either.
//
// A file listed as overwritten whose backup is still a second name of the file itself (a backup
// made as a hard link, before the new file took the name) was never replaced either; that second
// name goes. So one record stays true for the whole apply, and a restore can run any number of
// times.

#include "fmod/apply/written_content.h"
#include "fmod/mod/progress.h"
#include "support/message_catalogue.h"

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

// The messages of a restore that puts nothing back. Each is the whole message: the first part,
// the files (joined with "; ") or the name that does not fit, the second part, the record's path
// and the end.
inline constexpr std::string_view RESTORE_CHANGED_FILES_ERROR =
    messages::RESTORE_CHANGED_FILES_PREFIX;
inline constexpr std::string_view RESTORE_CHANGED_FILES_ADVICE =
    messages::RESTORE_CHANGED_FILES_ADVICE;
inline constexpr std::string_view RESTORE_RECORD_MISMATCH_ERROR =
    messages::RESTORE_RECORD_MISMATCH_PREFIX;
inline constexpr std::string_view RESTORE_RECORD_MISMATCH_ADVICE =
    messages::RESTORE_RECORD_MISMATCH_ADVICE;
inline constexpr std::string_view RESTORE_OLD_RECORD_ERROR = messages::RESTORE_OLD_RECORD_PREFIX;
inline constexpr std::string_view RESTORE_ADVICE_END = messages::RESTORE_ADVICE_END;

enum class UndoState {
  Writing,   // the apply may have changed the project; a restore is due
  Finished,  // the apply finished with its manifest; nothing to undo
  Restored,  // the project was put back from the backups
};

struct UndoEntry {
  // Project-relative, as the file system names it (bytes, not always UTF-8).
  std::string path;
  // Every content the apply wrote there, in order; empty while it has written nothing there.
  std::vector<WrittenContent> written;

  bool operator==(const UndoEntry&) const = default;
};

struct UndoRecord {
  UndoState state = UndoState::Writing;
  // The project folder the apply wrote into, as the apply named it.
  std::string projectPath;
  std::vector<UndoEntry> overwrites;  // each backed up at the same relative place in the backups
  std::vector<UndoEntry> creates;     // files that did not exist before the apply
  std::vector<std::string> folders;   // folders that did not exist before, deepest first
  // Read from a record of an earlier version, which kept no written contents (and no project).
  bool legacy = false;
};

// The record as text (JSON; a name that is not plain UTF-8 or holds "%" is percent-encoded so that
// its bytes come back exactly) and back. Reading fails with a message on anything malformed.
std::string undo_record_text(const UndoRecord& record);
[[nodiscard]] std::expected<UndoRecord, std::string> parse_undo_record(std::string_view text);

// Writes the record into the backup folder through a temporary file that is flushed to disk and
// renamed over the record, then flushes the folder itself, so that the record on disk is always
// one whole version. Folders it creates for it (the backups folder, the stamped folder) reach the
// disk in their parents first: a power cut must not keep replaced files and lose the folder that
// holds their backups. Errors carry the path that failed.
[[nodiscard]] std::expected<void, std::string> write_undo_record(
    const std::filesystem::path& backup_root, const UndoRecord& record);

// The backup folders of the project whose record is still "writing", newest stamp first. A record
// that cannot be read or parsed counts as unfinished too: it is only ever half there when the
// system failed under it, which is exactly when the project needs looking at; it then fails the
// restore with its message instead of being passed over.
std::vector<std::filesystem::path> find_unfinished_undo_records(
    const std::filesystem::path& project_root);

// Called after each entry a restore has dealt with: entries done so far and their number.
using RestoreProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Why a restore did not put the project back.
struct RestoreFailure {
  enum class Kind {
    // Nothing was changed, on purpose: files changed since, or a record that does not fit.
    // `message` is the whole message for the user.
    Refused,
    // The record could not be read, or putting something back failed; `message` says what.
    Failed,
  } kind = Kind::Failed;
  std::string message;
};

// Puts the project back as the record in backup_root describes it (see above): every file that
// still holds what the apply wrote gets its backup back or, created by the apply, is removed;
// temporary files that a cut-off write left beside them are removed, and the created folders go
// when they are empty; then the record is marked "restored". A record no longer "writing" is left
// alone. Every path is resolved inside its root. The number of files put back or removed.
[[nodiscard]] std::expected<std::uint64_t, RestoreFailure> restore_from_undo_record(
    const std::filesystem::path& project_root, const std::filesystem::path& backup_root,
    const RestoreProgress& progress = {});

}  // namespace tolvaric::fmod
