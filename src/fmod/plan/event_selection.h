#pragma once
// Which events a plan or an apply covers: the selection as the page sends it, its JSON reading,
// and the normalised form the plan builder works on.

#include "fmod/plan_records/selection_mode.h"
#include "support/json_fwd.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvaric::fmod {

// Raw selection; every field optional. Its field order is also the order of the array form.
struct EventSelection {
  std::optional<std::vector<std::string>> bankIds;
  std::optional<std::vector<std::string>> bankNames;
  std::optional<std::vector<std::string>> eventPathPrefixes;
  std::optional<std::string> mode;
  std::optional<std::vector<std::string>> leaveOut;
  std::optional<std::vector<std::string>> excludedEventPaths;
  std::optional<std::vector<std::string>> replacePaths;

  bool operator==(const EventSelection&) const = default;
};

struct NormalizedEventSelection {
  std::vector<std::string> bankIds;             // path keys, first occurrence, input order
  std::vector<std::string> bankNames;           // same
  std::vector<std::string> eventPathPrefixes;   // same
  SelectionMode mode = SelectionMode::All;      // All unless the page sent one of the others
  std::vector<std::string> leaveOut;            // keys sorted by bytes, no repeats
  std::vector<std::string> excludedEventPaths;  // keys sorted by bytes, no repeats
  std::vector<std::string> replacePaths;        // stored relative form, sorted, no repeats
  bool active = false;

  bool operator==(const NormalizedEventSelection&) const = default;
};

// Reads a selection as the page sends it: null gives none; an object by its exact keys (others
// ignored); an array of at most seven fields in declaration order. Errors are the JSON reader's
// texts ("invalid type: integer `5`, expected a string", "invalid length 8, expected fewer
// elements in array", ...).
[[nodiscard]] std::expected<std::optional<EventSelection>, std::string> read_event_selection(
    const Json& value);

NormalizedEventSelection normalize_event_selection(const std::optional<EventSelection>& selection);

// Each entry's path key, empty keys and repeats dropped, input order.
std::vector<std::string> unique_path_keys(const std::optional<std::vector<std::string>>& texts);

// The non-empty stored relative forms of the entries, input order, repeats kept.
std::vector<std::string> normalized_relative_paths(
    const std::optional<std::vector<std::string>>& texts);

// Removes consecutive equal texts (after a byte-order sort every repeat).
void dedup_texts(std::vector<std::string>& texts);

// Whether the normalised leaveOut list holds the text exactly.
bool leave_out_contains(const NormalizedEventSelection& selection, std::string_view text);

}  // namespace tolvaric::fmod
