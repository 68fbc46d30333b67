/*
 * Decides, file by file, what happens to each object file the user changed. Both sides are read: a
 * file the target lacks goes through the closure search, one that differs goes through the
 * replacement test, and identical text is dropped. The outcome lands in one of the plan's three
 * lists or, for objects already known or left out by choice, in none. The known ids are shared
 * state that a closure can extend, so the order of the changed files affects later decisions.
 */
#include "fmod/plan/user_object_pass.h"

#include "fmod/project_files/metadata_files.h"
#include "fmod/project_files/object_references.h"
#include "fmod/project_files/project_paths.h"
#include "fmod/user_objects/user_object_closure.h"
#include "fmod/xml/xml_object.h"
#include "fmod/xml/xml_readers.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace tolvaric::fmod {

namespace fs = std::filesystem;

namespace {

using Failure = std::unexpected<std::string>;

// The file of one side, or no file: links are followed only while they stay inside the project.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_side(
    const fs::path& root, const std::string& relative, bool must_exist) {
  auto path = resolve_project_path(root, relative);
  if (!path) return Failure(path.error());
  // An absent file is a normal answer on the target side and gives an empty optional. With
  // must_exist set the test is skipped, and absence surfaces as a read error.
  if (!must_exist) {
    std::error_code error;
    if (!fs::is_regular_file(*path, error)) return std::nullopt;
  }
  auto text = read_text_lossy(*path);
  if (!text) return Failure(relative + ": " + text.error());
  return std::move(*text);
}

}  // namespace

bool is_replaceable_kind(std::string_view kind) {
  return std::ranges::find(REPLACEABLE_KINDS, kind) != std::end(REPLACEABLE_KINDS);
}

std::string object_id_from_relative_path(std::string_view relative_path) {
  const std::size_t slash = relative_path.rfind('/');
  std::string_view last =
      slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  // For example, "Group/{a}.xml" gives "{a}", while "Group/{a}.XML" gives "{a}.XML".
  if (last.size() >= 4 && last.ends_with(".xml")) last.remove_suffix(4);
  return std::string(last);
}

bool old_file_covers_new_objects(std::string_view old_text, std::string_view new_text) {
  std::unordered_set<std::string_view> old_ids;
  for (const XmlObject& object : parse_objects(old_text))
    old_ids.insert(object.id);
  return std::ranges::all_of(parse_objects(new_text),
                             [&](const XmlObject& object) { return old_ids.contains(object.id); });
}

bool old_file_references_known(std::string_view old_text, const ObjectIdSet& known_ids) {
  return std::ranges::all_of(
      collect_external_references(old_text, false),
      [&](const ObjectReference& reference) { return known_ids.contains(reference.id); });
}

bool can_replace_object_file(std::string_view kind, std::string_view old_text,
                             std::string_view new_text, const ObjectIdSet& known_ids) {
  // The kind test runs first, so files of other kinds are not parsed at all.
  return is_replaceable_kind(kind) && old_file_covers_new_objects(old_text, new_text) &&
         old_file_references_known(old_text, known_ids);
}

void user_object_entry(std::vector<LeftBehindItem>& left_behind, const ChangedObject& item,
                       std::string_view old_text, LeftBehindReason reason,
                       std::vector<std::string> detail, bool can_replace) {
  const std::vector<XmlObject> objects = parse_objects(old_text);
  std::string name = objects.empty() ? std::string() : read_property_value(objects[0].body, "name");
  left_behind.push_back(LeftBehindItem{item.folder, std::move(name), item.relativePath, reason,
                                       std::move(detail), can_replace});
}

std::expected<UserObjectPlan, std::string> plan_user_objects(
    std::span<const ChangedObject> changed_objects, const fs::path& donor_root,
    const fs::path& target_root, UserObjectIndex& index, ObjectIdSet& known_ids,
    const NormalizedEventSelection& selection, const CancelFlag& cancel) {
  UserObjectPlan plan;
  const bool leave_out_objects = leave_out_contains(selection, "objects");
  for (const ChangedObject& item : changed_objects) {
    // Checked before the two reads of each item, so a cancelled pass stops between items.
    if (auto cancelled = check_cancelled(cancel); !cancelled) return Failure(cancelled.error());
    auto old_text = read_side(donor_root, item.relativePath, true);
    if (!old_text) return Failure(old_text.error());
    auto new_text = read_side(target_root, item.relativePath, false);
    if (!new_text) return Failure(new_text.error());

    if (!*new_text) {
      const std::string id = object_id_from_relative_path(item.relativePath);
      // An id known by now, perhaps through an earlier item's closure, needs no second copy and no
      // record.
      if (known_ids.contains(id)) continue;
      // This test stands before the leave-out test, so a kind that is not written is reported even
      // when the selection leaves objects out.
      if (!is_user_object_kind(item.folder)) {
        user_object_entry(plan.leftBehind, item, **old_text, LeftBehindReason::NotWritten, {},
                          false);
        continue;
      }
      if (leave_out_objects) continue;
      // The item itself is the seed of the closure, named by its folder and id, so its own file is
      // collected together with what it needs.
      UserObjectClosure closure = collect_user_object_closure(
          index, {ObjectReference{item.folder, id}}, known_ids, target_root);
      switch (closure.outcome) {
        case UserObjectClosure::Outcome::Collected:
          plan.kept.insert(plan.kept.end(), closure.positions.begin(), closure.positions.end());
          break;
        case UserObjectClosure::Outcome::Missing:
          // Nothing of an incomplete closure is kept; the missing entries become the record's
          // detail.
          user_object_entry(plan.leftBehind, item, **old_text, LeftBehindReason::NeedsMissing,
                            std::move(closure.missing), false);
          break;
        case UserObjectClosure::Outcome::Failed:
          return Failure(std::move(closure.error));
      }
      continue;
    }

    if (**old_text == **new_text) continue;
    const bool can_replace =
        can_replace_object_file(item.folder, **old_text, **new_text, known_ids);
    // Replacing takes both the safety test and the user's request for this exact path. Without the
    // request, the record still says that replacing is possible.
    if (can_replace && std::ranges::find(selection.replacePaths, item.relativePath) !=
                           selection.replacePaths.end()) {
      plan.replacePaths.push_back(item.relativePath);
      continue;
    }
    user_object_entry(plan.leftBehind, item, **old_text, LeftBehindReason::KeptNew, {},
                      can_replace);
  }
  return plan;
}

}  // namespace tolvaric::fmod
