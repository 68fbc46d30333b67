#pragma once
// The target AudioTables a ProgrammerSound key or a changed AudioTable file of the donor may be
// written into, and the destination path of such a file.

#include "fmod/analyze/inventory.h"
#include "fmod/project_files/baseline_records.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvaric::fmod {

struct AudioTableTarget {
  std::string audioTableId;
  std::string bank;
  std::string bankId;
  std::string sourceDirectory;
  // The key's file in this table, when the target already lists the key there.
  std::optional<std::string> file;

  bool operator==(const AudioTableTarget&) const = default;
};

// Source-folder key: asset-relative, lower-cased. Bank key: trimmed, lower-cased.
std::string source_folder_key(std::string_view source_directory);
std::string bank_name_key(std::string_view bank);

// One target per key entry, with the entry's file.
std::vector<AudioTableTarget> key_entry_targets(const std::vector<AudioTableKeyEntry>& entries);

// One target per table record, without a file.
std::vector<AudioTableTarget> table_record_targets(
    const std::vector<const AudioTableRecord*>& records);

// Inserts the non-empty source-folder keys of the entries.
void insert_entry_dir_keys(const std::vector<AudioTableKeyEntry>& entries,
                           std::unordered_set<std::string>& keys);

// Usable tables (source folder set and present) whose folder key or bank key is in the sets.
std::vector<const AudioTableRecord*> filter_records_matching_sets(
    const std::vector<AudioTableRecord>& records, const std::unordered_set<std::string>& dir_keys,
    const std::unordered_set<std::string>& bank_keys);

// Usable tables, in list order.
std::vector<const AudioTableRecord*> records_with_both_keys(
    const std::vector<AudioTableRecord>& records);

// The targets of one ProgrammerSound key: the target's own key entries; else the target tables
// that look like the donor's tables of the key; else the target's only usable table; else none.
std::vector<AudioTableTarget> key_targets(const ProjectInventory& target,
                                          const ProjectInventory& donor, const std::string& key);

// The target's tables for a changed donor AudioTable file: by source folder, else (with a bank)
// usable tables of the same bank name; each with the target's file for the key in that table.
std::vector<AudioTableTarget> matching_audio_tables(const ProjectInventory& target,
                                                    const ChangedTableFile& changed);

// The target's own file for the key when it has one; else the table's folder, the key and the
// donor file's extension.
std::string audio_table_destination_path(const AudioTableTarget& target, std::string_view key,
                                         std::string_view donor_source);

}  // namespace tolvaric::fmod
