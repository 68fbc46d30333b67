/*
 * Reads an event selection from JSON and turns it into the normalised form the candidate functions
 * test against. Reading checks only the JSON types and stops at the first error; the mode text is
 * interpreted later, in normalize_event_selection. That step also converts the lists to keys or
 * relative paths, sorts three of them and decides whether the selection is active.
 */
#include "fmod/plan/event_selection.h"
#include "support/json.h"
#include "support/json_describe.h"

#include "fmod/plan/plan_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_set>

namespace tolvaric::fmod {
namespace {

// Sizes both field tables and is also the longest array accepted, so a new field has to be added
// to all of them together.
constexpr std::size_t FIELD_COUNT = 7;

std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

using TextList = std::optional<std::vector<std::string>>;

[[nodiscard]] std::expected<TextList, std::string> read_text_list(const Json& value) {
  // Null gives an unset list, which stays distinct from an empty one in EventSelection. One
  // element that is not a string fails the whole list.
  if (value.is_null()) return TextList{};
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const Json& element : value) {
    if (!element.is_string()) return std::unexpected(invalid_type(element, "a string"));
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>{};
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Returns the error text, or nothing on success, so a filled result means failure.
std::optional<std::string> read_field(EventSelection& selection, std::size_t index,
                                      const Json& value) {
  // Index 3 is the only text field and must be handled before the table below, whose entry at 3 is
  // null.
  if (index == 3) {
    auto mode = read_text(value);
    if (!mode) return mode.error();
    selection.mode = std::move(*mode);
    return std::nullopt;
  }
  auto list = read_text_list(value);
  if (!list) return list.error();
  // The order must match FIELD_NAMES, because the same index is used for both.
  TextList* fields[FIELD_COUNT] = {
      &selection.bankIds,  &selection.bankNames,          &selection.eventPathPrefixes, nullptr,
      &selection.leaveOut, &selection.excludedEventPaths, &selection.replacePaths};
  *fields[index] = std::move(*list);
  return std::nullopt;
}

// A name's position is also its place in the array form: "mode" is 3 and "leaveOut" is 4.
constexpr std::string_view FIELD_NAMES[FIELD_COUNT] = {
    "bankIds",  "bankNames",          "eventPathPrefixes", "mode",
    "leaveOut", "excludedEventPaths", "replacePaths"};

void sort_and_dedup(std::vector<std::string>& texts) {
  // Sorting brings equal texts together, which dedup_texts needs because it removes only
  // neighbouring duplicates.
  std::stable_sort(texts.begin(), texts.end());
  dedup_texts(texts);
}

}  // namespace

std::expected<std::optional<EventSelection>, std::string> read_event_selection(const Json& value) {
  if (value.is_null()) return std::optional<EventSelection>{};
  EventSelection selection;
  if (value.is_object()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const auto* name = std::find(std::begin(FIELD_NAMES), std::end(FIELD_NAMES), it.key());
      // An unknown name is skipped without looking at its value, so extra fields do not cause an
      // error.
      if (name == std::end(FIELD_NAMES)) continue;
      if (auto error = read_field(selection, name - std::begin(FIELD_NAMES), it.value())) {
        return std::unexpected(*error);
      }
    }
    return selection;
  }
  if (value.is_array()) {
    // Longer arrays are refused, which also keeps the index inside the field table. Shorter ones
    // leave the remaining fields unset: [null, ["Music"]] sets only bankNames.
    if (value.size() > FIELD_COUNT) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected fewer elements in array");
    }
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto error = read_field(selection, i, value[i])) return std::unexpected(*error);
    }
    return selection;
  }
  return std::unexpected(invalid_type(value, "struct EventSelection"));
}

std::vector<std::string> unique_path_keys(const TextList& texts) {
  std::vector<std::string> keys;
  if (!texts) return keys;
  std::unordered_set<std::string> seen;
  for (const std::string& text : *texts) {
    std::string key = normalize_path_key(text);
    // Compares keys, not the original texts, so two spellings with the same key give one entry, at
    // the place of the first. Texts with an empty key are dropped.
    if (key.empty() || !seen.insert(key).second) continue;
    keys.push_back(std::move(key));
  }
  return keys;
}

// Duplicates remain here; the caller sorts and removes them.
std::vector<std::string> normalized_relative_paths(const TextList& texts) {
  std::vector<std::string> paths;
  if (!texts) return paths;
  for (const std::string& text : *texts) {
    std::string path = normalize_relative_path(text);
    if (!path.empty()) paths.push_back(std::move(path));
  }
  return paths;
}

void dedup_texts(std::vector<std::string>& texts) {
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
}

NormalizedEventSelection normalize_event_selection(const std::optional<EventSelection>& selection) {
  NormalizedEventSelection out;
  // Without a selection the defaults of NormalizedEventSelection apply unchanged.
  if (!selection) return out;
  if (selection->mode) out.mode = parse_selection_mode(*selection->mode);
  out.bankIds = unique_path_keys(selection->bankIds);
  out.bankNames = unique_path_keys(selection->bankNames);
  out.eventPathPrefixes = unique_path_keys(selection->eventPathPrefixes);
  out.leaveOut = unique_path_keys(selection->leaveOut);
  // The order of bankIds, bankNames and eventPathPrefixes stays as given; leaveOut,
  // excludedEventPaths and replacePaths are sorted.
  sort_and_dedup(out.leaveOut);
  out.excludedEventPaths = unique_path_keys(selection->excludedEventPaths);
  sort_and_dedup(out.excludedEventPaths);
  out.replacePaths = normalized_relative_paths(selection->replacePaths);
  sort_and_dedup(out.replacePaths);
  // Tests the converted lists, so a folder selection whose texts all have empty keys is inactive
  // and then matches no event. In bank mode either list is enough.
  if (out.mode == SelectionMode::EventFolders) {
    out.active = !out.eventPathPrefixes.empty();
  } else if (out.mode == SelectionMode::Banks) {
    out.active = !out.bankIds.empty() || !out.bankNames.empty();
  }
  return out;
}

bool leave_out_contains(const NormalizedEventSelection& selection, std::string_view text) {
  // The text is compared as it is, so the caller must pass a normalised key.
  return std::find(selection.leaveOut.begin(), selection.leaveOut.end(), text) !=
         selection.leaveOut.end();
}

}  // namespace tolvaric::fmod
