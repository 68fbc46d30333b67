#pragma once
// The walk that decides which donor object files must travel with an event so that everything it
// points at exists in the migrated project.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fmod/project_files/object_ids.h"
#include "fmod/project_files/object_references.h"
#include "fmod/user_objects/user_object_index.h"

namespace tolvaric::fmod {

// The unchanged donor kinds a walk may still bring (base objects the newer project dropped).
inline constexpr std::string_view CLOSURE_TAKEN_BASE_KINDS[] = {"EffectPresetFolder",
                                                                "EffectPreset", "AudioFile"};

struct UserObjectClosure {
  enum class Outcome { Collected, Missing, Failed };
  Outcome outcome = Outcome::Collected;
  // Collected: positions in the index, in the order they were taken.
  std::vector<std::size_t> positions;
  // Missing: the relationships that could not be satisfied, once each, sorted by bytes.
  std::vector<std::string> missing;
  // Failed: the read error that ended the walk.
  std::string error;

  bool operator==(const UserObjectClosure&) const = default;
};

// Whether anything (file, folder, dangling link) exists at target_root + relative_path. A status
// that cannot be read counts as something there, so nothing of the target is ever overwritten.
bool target_has_entry(const std::filesystem::path& target_root, std::string_view relative_path);

// Whether an Event object file is nested: its "folder" names an existing donor event file.
bool is_nested_event_file(const UserObjectIndex& index, const UserObjectFile& file);

// Depth-first from the references (last first). A reference is satisfied when its id is present,
// already taken by this walk, resolved inside an event file, or defined by a donor file that may
// be taken: changed by the user, a base kind, or a nested event; not a conflicting event; not
// already in the target by path or by id. Collected adds every taken id to present_ids; Missing
// and Failed leave present_ids alone.
UserObjectClosure collect_user_object_closure(UserObjectIndex& index,
                                              const std::vector<ObjectReference>& references,
                                              ObjectIdSet& present_ids,
                                              const std::filesystem::path& target_root);

}  // namespace tolvaric::fmod
