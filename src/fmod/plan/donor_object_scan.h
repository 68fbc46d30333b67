#pragma once
// The scan of the donor's object files into the UserObjectIndex: which folders are read, when the
// scan is worth running at all, and how the id search's findings are handed to the index.

#include <expected>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/analyze/inventory.h"
#include "fmod/mod/cancellation.h"
#include "fmod/plan/reference_check.h"
#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/user_object_file.h"
#include "fmod/user_objects/user_object_index.h"

namespace tolvaric::fmod {

// The metadata folders read up front, in this order. Files of the id-named kinds (Event,
// AudioFile, Asset, EncodingSetting) are read on demand by find_user_object_file instead.
inline constexpr std::string_view USER_OBJECT_SCAN_FOLDERS[] = {"ParameterPreset",
                                                                "ParameterPresetFolder",
                                                                "EffectPreset",
                                                                "EffectPresetFolder",
                                                                "Group",
                                                                "Return",
                                                                "VCA",
                                                                "EventFolder",
                                                                "Bank",
                                                                "BankFolder"};

// One file of the scan: its metadata folder and the path list_xml_files gave for it.
struct UserObjectScanItem {
  std::string kind;
  std::filesystem::path file;

  bool operator==(const UserObjectScanItem&) const = default;
};

// Appends (kind, file) for every listed file, in listing order.
void pair_kind_with_files(std::string_view kind, const std::vector<std::filesystem::path>& files,
                          std::vector<UserObjectScanItem>& items);

// The items of the scan: the xml files of every scan folder of the donor, folder by folder.
// Links are not listed, so no scanned file can lie outside the donor's folders.
std::vector<UserObjectScanItem> user_object_scan_items(const std::filesystem::path& donor_root);

// The item operation of the scan: CANCELLED_ERROR once the flag is set, otherwise
// read_user_object_file against the donor's baseline (nothing for a file gone or without object).
[[nodiscard]] std::expected<std::optional<UserObjectFile>, std::string> scan_user_object_file(
    const UserObjectScanItem& item, const std::filesystem::path& donor_root,
    const DateBaseline& baseline, const CancelFlag& cancel);

// Whether the plan needs the donor's objects: some transplanted event lacks a reference or its
// output bus, there are created events, or (events included) the user changed object files.
bool donor_object_scan_needed(const ReferenceStage& references,
                              const std::vector<std::string>& created_events,
                              const ProjectInventory& donor, bool include_events);

// Reads every scan item on the pool (16 workers) and adds the files in item order, so positions
// never depend on thread timing. The first failure in item order (CANCELLED_ERROR or a read
// error) is the result.
[[nodiscard]] std::expected<UserObjectIndex, std::string> scan_donor_user_objects(
    const std::filesystem::path& donor_root, const DateBaseline& baseline,
    const CancelFlag& cancel);

// Inserts the id of every reference of every indexed file (the ids the id search must also look
// for in the donor's event files).
void insert_indexed_reference_ids(const UserObjectIndex& index, std::set<std::string>& ids);

// Hands the id search's findings to the index: ids resolved inside event files, and ids whose
// defining event file the target lacks, mapped to that event's id.
void store_id_search_results(UserObjectIndex& index, const IdSearch& search);

}  // namespace tolvaric::fmod
