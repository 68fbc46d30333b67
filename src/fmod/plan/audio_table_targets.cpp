/*
 * Decides which target AudioTables may receive a donor file and under which path. Folders and bank
 * names are compared through normalised keys, so differences in case do not matter. The choice
 * runs from firm evidence to weak: tables that already list the key, then tables resembling the
 * donor's, then a sole usable table. A target that carries a file means "replace this one";
 * without a file, the destination is built from the table's folder and the key.
 */
#include "fmod/plan/audio_table_targets.h"

#include "fmod/plan/plan_paths.h"
#include "support/unicode.h"

namespace tolvaric::fmod {

std::string source_folder_key(std::string_view source_directory) {
  return to_lower_unicode(asset_relative_path(source_directory));
}

// Decoding comes first so that trimming and lower-casing work on valid text; " Music " and "music"
// give the same key.
std::string bank_name_key(std::string_view bank) {
  return to_lower_unicode(trim_white_space(decode_utf8_lossy(bank)));
}

std::vector<AudioTableTarget> key_entry_targets(const std::vector<AudioTableKeyEntry>& entries) {
  std::vector<AudioTableTarget> targets;
  targets.reserve(entries.size());
  for (const AudioTableKeyEntry& entry : entries) {
    targets.push_back(
        {entry.audioTableId, entry.bank, entry.bankId, entry.sourceDirectory, entry.file});
  }
  return targets;
}

std::vector<AudioTableTarget> table_record_targets(
    const std::vector<const AudioTableRecord*>& records) {
  std::vector<AudioTableTarget> targets;
  targets.reserve(records.size());
  for (const AudioTableRecord* record : records) {
    // Having no file makes audio_table_destination_path build a new path from the key.
    targets.push_back(
        {record->id, record->bank, record->bankId, record->sourceDirectory, std::nullopt});
  }
  return targets;
}

void insert_entry_dir_keys(const std::vector<AudioTableKeyEntry>& entries,
                           std::unordered_set<std::string>& keys) {
  for (const AudioTableKeyEntry& entry : entries) {
    std::string key = source_folder_key(entry.sourceDirectory);
    // An empty key says nothing about the folder, yet it would match any table whose folder also
    // reduces to an empty key.
    if (!key.empty()) keys.insert(std::move(key));
  }
}

namespace {

bool usable(const AudioTableRecord& record) {
  return !record.sourceDirectory.empty() && record.sourceExists;
}

}  // namespace

std::vector<const AudioTableRecord*> filter_records_matching_sets(
    const std::vector<AudioTableRecord>& records, const std::unordered_set<std::string>& dir_keys,
    const std::unordered_set<std::string>& bank_keys) {
  std::vector<const AudioTableRecord*> kept;
  for (const AudioTableRecord& record : records) {
    if (!usable(record)) continue;
    // Either key is enough: a table in another folder still matches through its bank name. The
    // pointers kept refer to the caller's records and last only as long as those do.
    if ((!dir_keys.empty() && dir_keys.contains(source_folder_key(record.sourceDirectory))) ||
        (!bank_keys.empty() && bank_keys.contains(bank_name_key(record.bank)))) {
      kept.push_back(&record);
    }
  }
  return kept;
}

std::vector<const AudioTableRecord*> records_with_both_keys(
    const std::vector<AudioTableRecord>& records) {
  std::vector<const AudioTableRecord*> kept;
  for (const AudioTableRecord& record : records) {
    if (usable(record)) kept.push_back(&record);
  }
  return kept;
}

std::vector<AudioTableTarget> key_targets(const ProjectInventory& target,
                                          const ProjectInventory& donor, const std::string& key) {
  // An entry with an empty list counts as no entry, and the search moves on to the donor's tables.
  if (auto own = target.audioTableKeyIndex.find(key);
      own != target.audioTableKeyIndex.end() && !own->second.empty()) {
    return key_entry_targets(own->second);
  }
  std::unordered_set<std::string> dir_keys;
  std::unordered_set<std::string> bank_keys;
  if (auto donor_entries = donor.audioTableKeyIndex.find(key);
      donor_entries != donor.audioTableKeyIndex.end()) {
    insert_entry_dir_keys(donor_entries->second, dir_keys);
    for (const AudioTableKeyEntry& entry : donor_entries->second) {
      std::string bank = bank_name_key(entry.bank);
      if (!bank.empty()) bank_keys.insert(std::move(bank));
    }
  }
  // If the donor does not know the key, both sets are empty and nothing matches, which leaves only
  // the sole-table rule.
  auto matching = filter_records_matching_sets(target.audioTables, dir_keys, bank_keys);
  if (!matching.empty()) return table_record_targets(matching);
  auto usable_tables = records_with_both_keys(target.audioTables);
  // With two or more usable tables nothing favours one of them, so the result is empty and the key
  // stage skips the key.
  if (usable_tables.size() == 1) return table_record_targets(usable_tables);
  return {};
}

std::vector<AudioTableTarget> matching_audio_tables(const ProjectInventory& target,
                                                    const ChangedTableFile& changed) {
  const std::string dir_key = source_folder_key(changed.sourceDirectory);
  const std::string bank_key = bank_name_key(changed.bank);
  const std::vector<AudioTableKeyEntry>* entries = nullptr;
  if (auto it = target.audioTableKeyIndex.find(changed.key);
      it != target.audioTableKeyIndex.end()) {
    entries = &it->second;
  }
  auto to_target = [&](const AudioTableRecord& table) {
    AudioTableTarget out{table.id, table.bank, table.bankId, table.sourceDirectory, std::nullopt};
    if (entries) {
      for (const AudioTableKeyEntry& entry : *entries) {
        if (entry.audioTableId == table.id) {
          // The first entry for this table wins if the key is listed there more than once.
          out.file = entry.file;
          break;
        }
      }
    }
    return out;
  };
  std::vector<AudioTableTarget> targets;
  for (const AudioTableRecord& table : target.audioTables) {
    // A match by folder does not ask whether the folder exists on disk; the match by bank below
    // does, through usable().
    if (!table.sourceDirectory.empty() && source_folder_key(table.sourceDirectory) == dir_key) {
      targets.push_back(to_target(table));
    }
  }
  // The bank name is a fallback only: one match by folder keeps tables of the same bank in other
  // folders out.
  if (!targets.empty() || bank_key.empty()) return targets;
  for (const AudioTableRecord& table : target.audioTables) {
    if (usable(table) && bank_name_key(table.bank) == bank_key) targets.push_back(to_target(table));
  }
  return targets;
}

std::string audio_table_destination_path(const AudioTableTarget& target, std::string_view key,
                                         std::string_view donor_source) {
  // An existing file keeps its path and extension, whatever the donor file is called.
  if (target.file) return normalize_relative_path(*target.file);
  const std::string name = base_name_without_suffix(donor_source, "");
  std::string extension;
  // Takes the part from the last dot, so "take.final.wav" gives ".wav"; a name whose only dot
  // comes first, such as ".wav", has no extension. For key "intro/hello" and donor file
  // "take2.ogg", the path ends in "intro/hello.ogg".
  if (std::size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
    extension = name.substr(dot);
  }
  return normalize_relative_path(normalize_joined_path(
      {normalize_relative_path(target.sourceDirectory), normalize_relative_path(key) + extension}));
}

}  // namespace tolvaric::fmod
