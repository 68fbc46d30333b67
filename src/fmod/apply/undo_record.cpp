/*
 * Turns an apply's undo record into JSON text and back, and uses a record left in the Writing
 * state to put a project back as it was. The caller passes an UndoRecord to write_undo_record,
 * which stores it in a backup folder; find_unfinished_undo_records later picks out the folders
 * whose record is still open, and restore_from_undo_record works through one of them. A restore
 * first checks the names and the present contents of the recorded files and plans one RestoreStep
 * per entry. It changes the disk only when no name is suspect and no file has changed since the
 * apply. The record's state is the only sign of progress kept on disk, so it becomes Restored
 * last, after the steps have gone through without a failure.
 */
#include "fmod/apply/undo_record.h"

#include <algorithm>
#include <cerrno>
#include <ranges>
#include <set>
#include <system_error>

#include "fmod/apply/apply_files.h"
#include "fmod/apply/output_folders.h"
#include "fmod/mod/folder_identity.h"
#include "fmod/mod/paths.h"
#include "fmod/mod/pool.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/project_files/system_error.h"
#include "support/json.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

// 2: every entry with what the apply wrote there, and the project's path. 1 kept neither.
constexpr int UNDO_SCHEMA_VERSION = 2;

// These words are stored in records on disk and compared literally by parse_undo_record, so both
// places must change together. Anything but Writing and Finished leaves the switch and is stored
// as "restored".
std::string_view state_name(UndoState state) {
  switch (state) {
    case UndoState::Writing:
      return "writing";
    case UndoState::Finished:
      return "finished";
    case UndoState::Restored:
      break;
  }
  return "restored";
}

// Names are bytes; JSON holds text. Plain UTF-8 without "%" is kept readable as it is.
std::string encode_name(std::string_view name) {
  // A "%" forces the escaped form even in valid UTF-8, because decode_name would take it for the
  // start of an escape: "50%.wav" becomes "50%25.wav".
  if (is_valid_utf8(name) && name.find('%') == std::string_view::npos) return std::string(name);
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    // Plain char may be signed; without the cast a byte such as 0xE9 could be negative, miss the
    // 0x80 test and give a wrong index into HEX.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '%' || byte >= 0x80) {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Gives -1 for anything that is no hex digit, which decode_name turns into an error. Lower case is
// accepted although encode_name writes upper case.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The inverse of encode_name. A malformed escape is an error rather than literal text, since a
// wrongly read name would point the restore at another file.
[[nodiscard]] std::expected<std::string, std::string> decode_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two characters must follow the "%". In "a%4" it stands at 1 and the size is 3, so 1 + 2 >= 3
    // fails; in "a%41" the size is 4 and the escape is read.
    if (i + 2 >= text.size()) {
      return std::unexpected("bad escape in " + std::string(text));
    }
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::unexpected("bad escape in " + std::string(text));
    // For "%C3" the digits are 12 and 3, giving 12 * 16 + 3 = 195, the byte 0xC3.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

Json names_json(const std::vector<std::string>& names) {
  Json list = Json::array();
  for (const std::string& name : names)
    list.push_back(encode_name(name));
  return list;
}

// An entry with nothing written still gets an empty "written" list, because entries_of rejects an
// entry without one. The order of entries is kept, as the restore undoes them from the back.
Json entries_json(const std::vector<UndoEntry>& entries) {
  Json list = Json::array();
  for (const UndoEntry& entry : entries) {
    Json item = Json::object();
    item["path"] = encode_name(entry.path);
    Json written = Json::array();
    for (const WrittenContent& content : entry.written) {
      Json one = Json::object();
      one["size"] = content.size;
      one["hash"] = content.hash;
      written.push_back(std::move(one));
    }
    item["written"] = std::move(written);
    list.push_back(std::move(item));
  }
  return list;
}

// Fails as a whole on the first bad item: a list with a name left out would make a restore look
// complete when it is not.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> names_of(const Json& record,
                                                                            const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_array()) {
    return std::unexpected(std::string("missing list ") + key);
  }
  std::vector<std::string> names;
  for (const Json& item : *found) {
    if (!item.is_string()) return std::unexpected(std::string("a name in ") + key + " is no text");
    auto name = decode_name(item.get<std::string>());
    if (!name) return std::unexpected(name.error());
    names.push_back(std::move(*name));
  }
  return names;
}

// The type checks come before the matching get calls, so a wrong type gives a message instead of a
// JSON exception. A negative or fractional size is refused because only an unsigned number passes.
[[nodiscard]] std::expected<WrittenContent, std::string> content_from_json(const Json& item,
                                                                           const char* key) {
  const std::string where = std::string("a written content in ") + key;
  if (!item.is_object()) return std::unexpected(where + " is no object");
  const auto size = item.find("size");
  const auto hash = item.find("hash");
  if (size == item.end() || !size->is_number_unsigned()) {
    return std::unexpected(where + " has no size");
  }
  if (hash == item.end() || !hash->is_string() || !is_content_hash(hash->get<std::string>())) {
    return std::unexpected(where + " has no hash");
  }
  return WrittenContent{size->get<std::uint64_t>(), hash->get<std::string>()};
}

[[nodiscard]] std::expected<std::vector<UndoEntry>, std::string> entries_of(const Json& record,
                                                                            const char* key) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_array()) {
    return std::unexpected(std::string("missing list ") + key);
  }
  std::vector<UndoEntry> entries;
  for (const Json& item : *found) {
    // An item that is no object is given the end iterator, so it ends in the same error as an
    // object without a path. Past that check the item is known to be an object, and the later find
    // relies on it.
    const auto path = item.is_object() ? item.find("path") : item.end();
    if (path == item.end() || !path->is_string()) {
      return std::unexpected(std::string("an entry in ") + key + " has no path");
    }
    auto name = decode_name(path->get<std::string>());
    if (!name) return std::unexpected(name.error());
    const auto written = item.find("written");
    if (written == item.end() || !written->is_array()) {
      return std::unexpected(std::string("an entry in ") + key + " has no written list");
    }
    UndoEntry entry{std::move(*name), {}};
    for (const Json& one : *written) {
      auto content = content_from_json(one, key);
      if (!content) return std::unexpected(content.error());
      entry.written.push_back(std::move(*content));
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

fs::path record_path(const fs::path& backup_root) {
  return backup_root / std::string(UNDO_RECORD_FILE_NAME);
}

// Removes what a write cut off between its temporary file and the rename left beside the file.
void remove_temporary_siblings(const fs::path& file) {
  const auto listing = list_directory(file.parent_path());
  if (!listing) return;
  // For "a.xml" the prefix is ".a.xml.kwelb-tmp-". It holds the full file name, so temporary files
  // of other destinations in the same folder stay.
  const std::string prefix = "." + file.filename().native() + ".kwelb-tmp-";
  for (const DirectoryEntry& entry : *listing) {
    if (entry.kind == EntryKind::File && entry.name.starts_with(prefix)) {
      std::error_code ignored;
      fs::remove(file.parent_path() / entry.name, ignored);
    }
  }
}

// Creates the folder and its missing parents one at a time, each new folder's name flushed to the
// disk in its parent before anything goes into it.
[[nodiscard]] std::expected<void, std::string> create_folders_durably(const fs::path& folder) {
  // With only "a" present, asking for "a/b/c" collects "a/b/c" and then "a/b"; the reversed walk
  // below creates "a/b" first.
  std::vector<fs::path> missing;  // deepest first
  for (fs::path probe = folder; !probe.empty() && !entry_exists(probe);
       probe = probe.parent_path()) {
    missing.push_back(probe);
    // A root is its own parent, so without this stop the loop would never end when even the root
    // is not found.
    if (probe == probe.parent_path()) break;
  }
  for (const auto& made : std::ranges::reverse_view(missing)) {
    std::error_code error;
    fs::create_directory(made, error);
    if (error) return std::unexpected(format_path_error(made, error));
    if (auto synced = sync_folder(made.parent_path()); !synced) return synced;
  }
  return {};
}

// Failed stands for a read, parse or write that went wrong; Refused, built below, for a record
// that must not be applied as things stand.
RestoreFailure failed(std::string message) {
  return RestoreFailure{RestoreFailure::Kind::Failed, std::move(message)};
}

// The message is the parts in order, then the record's path and the common ending. The old-record
// case passes empty strings for the two parts it does not need.
RestoreFailure refused(std::string_view first, std::string_view what, std::string_view advice,
                       const fs::path& record) {
  std::string message(first);
  message += what;
  message += advice;
  message += path_to_string(record);
  message += RESTORE_ADVICE_END;
  return RestoreFailure{RestoreFailure::Kind::Refused, std::move(message)};
}

// Folds ASCII letters only, by adding 32: 'B' (66) becomes 'b' (98). The size check must come
// first, because std::equal reads as many characters from expected as name has.
bool is_name_of(std::string_view name, std::string_view expected) {
  if (name.size() != expected.size()) return false;
  return std::equal(name.begin(), name.end(), expected.begin(), [](char a, char b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(a) == lower(b);
  });
}

// A name no apply ever writes: the project file and anything inside the backups folder. Matched
// without regard to case, as a file system that folds case would.
bool never_written_by_an_apply(const fs::path& relative_from_root) {
  // An empty path counts as never written, so it is rejected along with the protected names.
  auto component = relative_from_root.begin();
  if (component == relative_from_root.end()) return true;
  const std::string first = component->native();
  if (is_name_of(first, BACKUP_FOLDER_NAME)) return true;
  // The project file is looked for only directly under the root; a ".fspro" name deeper in the
  // tree passes.
  if (std::next(component) == relative_from_root.end()) {
    const std::string lower = to_lower_unicode(first);
    if (lower.ends_with(".fspro")) return true;
  }
  return false;
}

// One entry of the record against the disk, before anything is changed.
struct RestoreStep {
  enum class Action {
    Nothing,         // never written, or holds its old bytes again
    PutBack,         // holds what the apply wrote; its backup goes back
    DropSecondName,  // the backup is still a second name of the untouched file
    Remove,          // created by the apply and still holds what it wrote
    Changed,         // changed since the apply wrote it: left alone, and the restore stops
  } action = Action::Nothing;
  fs::path destination;
  fs::path backup;
};

// A match with any one of the recorded contents is enough. An absent content never matches.
bool holds_written(const std::optional<WrittenContent>& content, const UndoEntry& entry) {
  return content && std::ranges::find(entry.written, *content) != entry.written.end();
}

// Plans the undoing of one overwritten file without changing anything. The checks run in this
// order: a shared second name, nothing recorded as written, the apply's own bytes, the old bytes.
// What passes none of them counts as changed by someone else.
[[nodiscard]] std::expected<RestoreStep, std::string> overwrite_step(const UndoEntry& entry,
                                                                     RestoreStep step) {
  using Action = RestoreStep::Action;
  // When both names lead to one file, the destination still is the original, so there is nothing
  // to copy back and no content needs to be read.
  if (same_file(step.backup, step.destination)) {
    step.action = Action::DropSecondName;
    return step;
  }
  if (entry.written.empty()) return step;
  auto content = content_of_file(step.destination);
  if (!content) return std::unexpected(format_path_error(step.destination, content.error()));
  if (holds_written(*content, entry)) {
    // A missing backup is reported here, in the planning, so the restore ends before it has
    // touched any other file.
    if (!regular_file_size(step.backup)) {
      return std::unexpected(format_path_error(step.backup, system_error_text(ENOENT)));
    }
    step.action = Action::PutBack;
    return step;
  }
  // The old bytes may be back already, for instance after an earlier restore that was cut off
  // partway. Such a file needs nothing, which lets a restore be run again.
  if (*content && regular_file_size(step.backup)) {
    auto same = files_have_same_content(step.backup, step.destination);
    if (!same) return std::unexpected(same.error());
    if (*same) return step;
  }
  step.action = Action::Changed;
  return step;
}

// A created file that is gone already needs nothing, so a repeated restore passes over it. One
// with no recorded content is left in place, since nothing proves that the apply wrote it.
[[nodiscard]] std::expected<RestoreStep, std::string> create_step(const UndoEntry& entry,
                                                                  RestoreStep step) {
  if (!entry_exists(step.destination) || entry.written.empty()) return step;
  auto content = content_of_file(step.destination);
  if (!content) return std::unexpected(format_path_error(step.destination, content.error()));
  step.action =
      holds_written(*content, entry) ? RestoreStep::Action::Remove : RestoreStep::Action::Changed;
  return step;
}

}  // namespace

// The current schema version is written whatever the record was read from, and the legacy flag is
// not stored. A restore refuses a legacy record before it would be rewritten here.
std::string undo_record_text(const UndoRecord& record) {
  Json json = Json::object();
  json["schemaVersion"] = UNDO_SCHEMA_VERSION;
  json["state"] = state_name(record.state);
  json["projectPath"] = encode_name(record.projectPath);
  json["overwrites"] = entries_json(record.overwrites);
  json["creates"] = entries_json(record.creates);
  json["folders"] = names_json(record.folders);
  return to_pretty_json(json);
}

// The state is checked before the version, so it is required under both schemas. Errors come back
// as text without the record's path, which restore_from_undo_record puts in front.
std::expected<UndoRecord, std::string> parse_undo_record(std::string_view text) {
  Json json;
  try {
    json = Json::parse(text);
  } catch (const Json::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
  if (!json.is_object()) return std::unexpected(std::string("the record is not an object"));
  UndoRecord record;
  const auto state = json.find("state");
  if (state == json.end() || !state->is_string()) {
    return std::unexpected(std::string("missing state"));
  }
  const std::string state_text = state->get<std::string>();
  if (state_text == "writing") {
    record.state = UndoState::Writing;
  } else if (state_text == "finished") {
    record.state = UndoState::Finished;
  } else if (state_text == "restored") {
    record.state = UndoState::Restored;
  } else {
    return std::unexpected("unknown state " + state_text);
  }
  const auto version = json.find("schemaVersion");
  if (version != json.end() && !version->is_number_integer()) {
    return std::unexpected(std::string("the schema version is no number"));
  }
  // A record without a version is read as version 1.
  const std::int64_t schema = version == json.end() ? 1 : version->get<std::int64_t>();
  if (schema == 1) {
    // Plain lists of names: enough to tell whether a restore is due, never enough to do one.
    record.legacy = true;
    for (const char* key : {"overwrites", "creates"}) {
      auto names = names_of(json, key);
      if (!names) return std::unexpected(names.error());
      // Old names become entries with empty written lists. The legacy flag, not the empty lists,
      // is what makes the restore refuse them.
      auto& entries = std::string_view(key) == "overwrites" ? record.overwrites : record.creates;
      for (std::string& name : *names)
        entries.push_back(UndoEntry{std::move(name), {}});
    }
  } else if (schema == UNDO_SCHEMA_VERSION) {
    const auto project = json.find("projectPath");
    if (project == json.end() || !project->is_string()) {
      return std::unexpected(std::string("missing projectPath"));
    }
    auto project_path = decode_name(project->get<std::string>());
    if (!project_path) return std::unexpected(project_path.error());
    record.projectPath = std::move(*project_path);
    auto overwrites = entries_of(json, "overwrites");
    if (!overwrites) return std::unexpected(overwrites.error());
    auto creates = entries_of(json, "creates");
    if (!creates) return std::unexpected(creates.error());
    record.overwrites = std::move(*overwrites);
    record.creates = std::move(*creates);
  } else {
    return std::unexpected("unknown schema version " + std::to_string(schema));
  }
  auto folders = names_of(json, "folders");
  if (!folders) return std::unexpected(folders.error());
  record.folders = std::move(*folders);
  return record;
}

// The folder chain reaches the disk first, then the file is replaced, then the folder is synced.
// An error at any step is returned, so a caller that gets success may rely on the record being
// there.
std::expected<void, std::string> write_undo_record(const fs::path& backup_root,
                                                   const UndoRecord& record) {
  if (auto made = create_folders_durably(backup_root); !made) return made;
  const fs::path path = record_path(backup_root);
  if (auto written = replace_file_with_bytes(path, undo_record_text(record), true); !written) {
    return written;
  }
  // The rename itself reaches the disk only with its folder.
  if (auto synced = sync_folder(backup_root); !synced) return synced;
  return {};
}

// Returns the backup folders, not the record files. A missing or unlistable backups folder gives
// an empty list, and a folder without a record is skipped.
std::vector<fs::path> find_unfinished_undo_records(const fs::path& project_root) {
  std::vector<fs::path> unfinished;
  auto backups = resolve_project_path(project_root, BACKUP_FOLDER_NAME);
  if (!backups) return unfinished;
  const auto listing = list_directory(*backups);
  if (!listing) return unfinished;
  for (const DirectoryEntry& entry : *listing) {
    if (!entry.is_directory()) continue;
    const fs::path folder = *backups / entry.name;
    if (!entry_exists(record_path(folder))) continue;
    auto text = read_file_bytes(record_path(folder));
    if (text) {
      // Only a record that parses and is Finished or Restored is passed over. One that cannot be
      // read or parsed is listed as unfinished, so that a possibly half-written project is not
      // taken for a whole one.
      auto record = parse_undo_record(*text);
      if (record && record->state != UndoState::Writing) continue;
    }
    unfinished.push_back(folder);
  }
  // Stamps sort in time order; the newest apply's record is undone first.
  std::sort(unfinished.begin(), unfinished.end(),
            [](const fs::path& a, const fs::path& b) { return a.native() > b.native(); });
  return unfinished;
}

// Returns how many files were put back or removed. The work runs in phases: read the record, match
// it to this project, check the names, compare the contents, then change files, remove folders and
// close the record. Every Refused result comes before the first change; a Failed one may come
// after some files were restored.
std::expected<std::uint64_t, RestoreFailure> restore_from_undo_record(
    const fs::path& project_root, const fs::path& backup_root, const RestoreProgress& progress) {
  using Action = RestoreStep::Action;
  const fs::path path = record_path(backup_root);
  auto text = read_file_bytes(path);
  if (!text) return std::unexpected(failed(format_path_error(path, text.error())));
  auto record = parse_undo_record(*text);
  if (!record) return std::unexpected(failed(format_path_error(path, record.error())));
  // A finished or already restored record is no error: nothing is touched and the count is 0.
  if (record->state != UndoState::Writing) return 0;
  if (record->legacy) {
    return std::unexpected(refused(RESTORE_OLD_RECORD_ERROR, "", "", path));
  }
  const auto mismatch = [&](std::string_view what) {
    return std::unexpected(
        refused(RESTORE_RECORD_MISMATCH_ERROR, what, RESTORE_RECORD_MISMATCH_ADVICE, path));
  };
  // A record that came with a copy of the project (shared, committed, moved) speaks of files
  // somewhere else, whatever they are called here.
  const fs::path recorded_root = normalize_folder_path(fs::path(record->projectPath));
  // The disk is asked only when the normalized spellings differ, so a project reached by another
  // path can still match its record.
  if (recorded_root.native() != normalize_folder_path(project_root).native() &&
      !same_folder_on_disk(recorded_root, project_root)) {
    return mismatch(path_to_string(recorded_root));
  }

  // Every name checked before anything is looked at: one that leaves the project, lies in the
  // backups or is the project file, or comes twice, makes the whole record suspect.
  struct Named {
    const UndoEntry* entry;
    bool created;
  };
  // Overwrites come first, then creates. named, steps and looked share this numbering, and the
  // undo order below splits it at the number of overwrites.
  std::vector<Named> named;
  for (const UndoEntry& entry : record->overwrites)
    named.push_back({&entry, false});
  for (const UndoEntry& entry : record->creates)
    named.push_back({&entry, true});
  std::vector<RestoreStep> steps(named.size());
  // Holds resolved destinations, not the recorded names, so two spellings that resolve to one path
  // count as a duplicate, as does a file listed under both overwrites and creates.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < named.size(); ++i) {
    const std::string& name = named[i].entry->path;
    auto destination = resolve_project_path(project_root, name);
    if (!destination) return mismatch(name);
    const fs::path inside = destination->lexically_relative(normalize_folder_path(project_root));
    if (inside.empty() || never_written_by_an_apply(inside) ||
        !seen.insert(destination->native()).second) {
      return mismatch(name);
    }
    steps[i].destination = std::move(*destination);
    // A created file had no earlier content, so its backup path stays empty; the undo loop tests
    // for that.
    if (!named[i].created) {
      auto backup = resolve_project_path(backup_root, name);
      if (!backup) return mismatch(name);
      steps[i].backup = std::move(*backup);
    }
  }

  // Then every file against what the apply wrote there, still without changing anything.
  std::vector<std::size_t> indices(named.size());
  for (std::size_t i = 0; i < indices.size(); ++i)
    indices[i] = i;
  // The workers only read named and steps, and each step function gets its own copy of the step.
  // The results are stored back afterwards on the calling thread.
  const auto looked = parallel_map(indices, DEFAULT_POOL_WORKERS, {}, [&](std::size_t i) {
    return named[i].created ? create_step(*named[i].entry, steps[i])
                            : overwrite_step(*named[i].entry, steps[i]);
  });
  std::vector<std::string> changed;
  for (std::size_t i = 0; i < looked.size(); ++i) {
    if (!looked[i]) return std::unexpected(failed(looked[i].error()));
    steps[i] = *looked[i];
    // All changed files are collected before refusing, so one message names them all. A single one
    // stops the whole restore, because undoing only the others would leave a mix of old and new
    // files.
    if (steps[i].action == Action::Changed) changed.push_back(path_to_string(named[i].entry->path));
  }
  if (!changed.empty()) {
    std::string files;
    for (const std::string& file : changed) {
      if (!files.empty()) files += "; ";
      files += file;
    }
    return std::unexpected(
        refused(RESTORE_CHANGED_FILES_ERROR, files, RESTORE_CHANGED_FILES_ADVICE, path));
  }

  std::vector<std::string> failures;
  std::uint64_t restored = 0;
  const std::uint64_t total = steps.size();
  std::uint64_t done = 0;
  // The newest writes are undone first.
  const std::size_t overwrites = record->overwrites.size();
  // With two overwrites (0, 1) and two creates (2, 3) the order is 1, 0, 3, 2. The test comes
  // before the decrement in both loops, so the unsigned index is never used after passing zero.
  std::vector<std::size_t> order;
  for (std::size_t i = overwrites; i-- > 0;)
    order.push_back(i);
  for (std::size_t i = steps.size(); i-- > overwrites;)
    order.push_back(i);
  for (const std::size_t i : order) {
    const RestoreStep& step = steps[i];
    // Done for steps with nothing to undo as well: a write cut off before its rename leaves a
    // temporary file while the destination still looks untouched.
    remove_temporary_siblings(step.destination);
    if (!step.backup.empty()) remove_temporary_siblings(step.backup);
    switch (step.action) {
      case Action::Nothing:
      // Changed cannot arrive here, since any such step has already ended the restore; it is
      // listed so that the switch covers each action.
      case Action::Changed:
        break;
      // Only the backup's name goes; the file lives on under its destination. It is not counted as
      // restored, and a failure to remove the name is ignored because the project itself is
      // already right.
      case Action::DropSecondName: {
        std::error_code ignored;
        fs::remove(step.backup, ignored);
        break;
      }
      case Action::PutBack:
        // A failure is noted and the loop goes on, so that as many files as possible are restored
        // in one run.
        if (auto put = replace_file_with_copy(step.backup, step.destination, true); !put) {
          failures.push_back(put.error());
        } else {
          ++restored;
        }
        break;
      case Action::Remove: {
        std::error_code error;
        fs::remove(step.destination, error);
        if (error) {
          failures.push_back(format_path_error(step.destination, error));
        } else {
          ++restored;
        }
        break;
      }
    }
    // Steps that did nothing or failed count too, so the progress ends at the total.
    ++done;
    if (progress) progress(done, total);
  }
  // Folders come after the files, since a folder is removable only once the created files in it
  // are gone. They are tried in recorded order, so a parent listed before its child is still
  // occupied and stays. A name that does not resolve or is protected is skipped without an error.
  for (const std::string& name : record->folders) {
    auto folder = resolve_project_path(project_root, name);
    if (!folder) continue;
    const fs::path inside = folder->lexically_relative(normalize_folder_path(project_root));
    if (inside.empty() || never_written_by_an_apply(inside)) continue;
    std::error_code ignored;
    fs::remove(*folder, ignored);  // only an empty folder goes; anything else was there before
  }
  // Returning here leaves the stored state at Writing, so the record is still found as unfinished
  // and the restore can be tried again.
  if (!failures.empty()) {
    std::string joined;
    for (const std::string& failure : failures) {
      if (!joined.empty()) joined += "; ";
      joined += failure;
    }
    return std::unexpected(failed(std::move(joined)));
  }
  // Marked only after the files are done. If the run dies before this is stored, the next restore
  // finds the old bytes in place and the created files gone, and plans nothing for them.
  record->state = UndoState::Restored;
  if (auto marked = write_undo_record(backup_root, *record); !marked) {
    return std::unexpected(failed(marked.error()));
  }
  return restored;
}

}  // namespace tolvaric::fmod
