#pragma once
// The plan's pass over the object files the user changed in the old project (buses, VCAs,
// presets, folders, banks...): each one is brought with everything it needs when the new project
// lacks it, replaces the new project's version when the user asked for that and it is safe, or
// is reported as left behind ("kept_new", "needs_missing", "not_written").

#include "fmod/mod/cancellation.h"
#include "fmod/plan/event_selection.h"
#include "fmod/plan_records/plan_records.h"
#include "fmod/project_files/baseline_records.h"
#include "fmod/project_files/object_ids.h"
#include "fmod/user_objects/user_object_index.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// The folders whose differing files the user may have the plan replace with their own version.
inline constexpr std::string_view REPLACEABLE_KINDS[] = {
    "VCA", "Group", "Return", "Snapshot", "EffectPreset", "ParameterPreset", "EncodingSetting"};

bool is_replaceable_kind(std::string_view kind);

// What the pass decided, each list in the order of the changed files.
struct UserObjectPlan {
  // Index positions of the files to bring, closure after closure.
  std::vector<std::size_t> kept;
  // Relative paths whose new-project version the user's file replaces.
  std::vector<std::string> replacePaths;
  std::vector<LeftBehindItem> leftBehind;

  bool operator==(const UserObjectPlan&) const = default;
};

// The object file's id as its name gives it: the last path component without a final ".xml"
// (exact, lower case).
std::string object_id_from_relative_path(std::string_view relative_path);

// Every object of the new file has an id that some object of the old file has too (a new file
// without objects passes; one with objects against an old file without any fails).
bool old_file_covers_new_objects(std::string_view old_text, std::string_view new_text);

// Every reference the old file makes to objects outside itself, routing included, points at a
// known id.
bool old_file_references_known(std::string_view old_text, const ObjectIdSet& known_ids);

// Whether the user's version of a differing file may stand in for the new project's: only for
// the replaceable kinds, and only when it covers the new file's objects and refers only to ids
// the migrated project will have.
bool can_replace_object_file(std::string_view kind, std::string_view old_text,
                             std::string_view new_text, const ObjectIdSet& known_ids);

// Appends the left-behind record of a changed file: its folder as kind, the "name" of the old
// file's first object (empty without one) and the rest as given.
void user_object_entry(std::vector<LeftBehindItem>& left_behind, const ChangedObject& item,
                       std::string_view old_text, std::string_view reason,
                       std::vector<std::string> detail, bool can_replace);

// The pass, item after item (the known ids grow with each closure, and later items see them).
// Errors: CANCELLED_ERROR; "<relativePath>: <system text>" for a file that cannot be read; a
// path that leaves its project; a closure's read error.
[[nodiscard]] std::expected<UserObjectPlan, std::string> plan_user_objects(
    std::span<const ChangedObject> changed_objects, const std::filesystem::path& donor_root,
    const std::filesystem::path& target_root, UserObjectIndex& index, ObjectIdSet& known_ids,
    const NormalizedEventSelection& selection, const CancelFlag& cancel);

}  // namespace tolvaric::fmod
