#include "fmod/apply/undo_record.h"

#include <algorithm>
#include <system_error>

#include "fmod/apply/apply_files.h"
#include "fmod/apply/output_folders.h"
#include "fmod/project_files/directory_listing.h"
#include "fmod/project_files/project_paths.h"
#include "support/json.h"
#include "support/unicode.h"

namespace tolvaric::fmod {
namespace fs = std::filesystem;
namespace {

constexpr int UNDO_SCHEMA_VERSION = 1;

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
  if (is_valid_utf8(name) && name.find('%') == std::string_view::npos) return std::string(name);
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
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

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::expected<std::string, std::string> decode_name(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) {
      return std::unexpected("bad escape in " + std::string(text));
    }
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::unexpected("bad escape in " + std::string(text));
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

std::expected<std::vector<std::string>, std::string> names_of(const Json& record, const char* key) {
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

fs::path record_path(const fs::path& backup_root) {
  return backup_root / std::string(UNDO_RECORD_FILE_NAME);
}

// Removes what a write cut off between its temporary file and the rename left beside the file.
void remove_temporary_siblings(const fs::path& file) {
  const auto listing = list_directory(file.parent_path());
  if (!listing) return;
  const std::string prefix = "." + file.filename().native() + ".kwelb-tmp-";
  for (const DirectoryEntry& entry : *listing) {
    if (entry.kind == EntryKind::File && entry.name.starts_with(prefix)) {
      std::error_code ignored;
      fs::remove(file.parent_path() / entry.name, ignored);
    }
  }
}

}  // namespace

std::string undo_record_text(const UndoRecord& record) {
  Json json = Json::object();
  json["schemaVersion"] = UNDO_SCHEMA_VERSION;
  json["state"] = state_name(record.state);
  json["overwrites"] = names_json(record.overwrites);
  json["creates"] = names_json(record.creates);
  json["folders"] = names_json(record.folders);
  return to_pretty_json(json);
}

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
  auto overwrites = names_of(json, "overwrites");
  if (!overwrites) return std::unexpected(overwrites.error());
  auto creates = names_of(json, "creates");
  if (!creates) return std::unexpected(creates.error());
  auto folders = names_of(json, "folders");
  if (!folders) return std::unexpected(folders.error());
  record.overwrites = std::move(*overwrites);
  record.creates = std::move(*creates);
  record.folders = std::move(*folders);
  return record;
}

std::expected<void, std::string> write_undo_record(const fs::path& backup_root,
                                                   const UndoRecord& record) {
  std::error_code error;
  fs::create_directories(backup_root, error);
  if (error) return std::unexpected(format_path_error(backup_root, error));
  const fs::path path = record_path(backup_root);
  if (auto written = replace_file_with_bytes(path, undo_record_text(record), true); !written) {
    return written;
  }
  // The rename itself reaches the disk only with its folder.
  if (auto synced = sync_folder(backup_root); !synced) return synced;
  return {};
}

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

std::expected<std::uint64_t, std::string> restore_from_undo_record(
    const fs::path& project_root, const fs::path& backup_root, const RestoreProgress& progress) {
  const fs::path path = record_path(backup_root);
  auto text = read_file_bytes(path);
  if (!text) return std::unexpected(format_path_error(path, text.error()));
  auto record = parse_undo_record(*text);
  if (!record) return std::unexpected(format_path_error(path, record.error()));

  std::vector<std::string> failures;
  std::uint64_t restored = 0;
  const std::uint64_t total = record->overwrites.size() + record->creates.size();
  std::uint64_t done = 0;
  const auto step = [&] {
    ++done;
    if (progress) progress(done, total);
  };

  for (auto name = record->overwrites.rbegin(); name != record->overwrites.rend(); ++name) {
    auto destination = resolve_project_path(project_root, *name);
    auto backup = resolve_project_path(backup_root, *name);
    if (!destination || !backup) {
      failures.push_back(!destination ? destination.error() : backup.error());
    } else {
      remove_temporary_siblings(*destination);
      remove_temporary_siblings(*backup);
      // Without its backup the file was never replaced; nor was it when the backup is still a
      // second name of the file itself, a name that then goes (an edit of the file in place would
      // change it too).
      if (same_file(*backup, *destination)) {
        std::error_code ignored;
        fs::remove(*backup, ignored);
      } else if (regular_file_size(*backup)) {
        auto same = regular_file_size(*destination) ? files_have_same_content(*backup, *destination)
                                                    : std::expected<bool, std::string>(false);
        if (!same || !*same) {
          if (auto put = replace_file_with_copy(*backup, *destination, true); !put) {
            failures.push_back(put.error());
          } else {
            ++restored;
          }
        }
      }
    }
    step();
  }
  for (auto name = record->creates.rbegin(); name != record->creates.rend(); ++name) {
    auto destination = resolve_project_path(project_root, *name);
    if (!destination) {
      failures.push_back(destination.error());
    } else {
      remove_temporary_siblings(*destination);
      if (entry_exists(*destination)) {
        std::error_code error;
        fs::remove(*destination, error);
        if (error) {
          failures.push_back(format_path_error(*destination, error));
        } else {
          ++restored;
        }
      }
    }
    step();
  }
  for (const std::string& name : record->folders) {
    auto folder = resolve_project_path(project_root, name);
    if (!folder) continue;
    std::error_code ignored;
    fs::remove(*folder, ignored);  // only an empty folder goes; anything else was there before
  }
  if (!failures.empty()) {
    std::string joined;
    for (const std::string& failure : failures) {
      if (!joined.empty()) joined += "; ";
      joined += failure;
    }
    return std::unexpected(joined);
  }
  record->state = UndoState::Restored;
  if (auto marked = write_undo_record(backup_root, *record); !marked) {
    return std::unexpected(marked.error());
  }
  return restored;
}

}  // namespace tolvaric::fmod
