/*
 * Converts a selection mode to and from its text through one table, so the written form, the
 * strict reading and the lenient reading built on it cannot drift apart.
 */
#include "fmod/plan_records/selection_mode.h"

#include "support/enum_text.h"

#include <ostream>

namespace tolvaric::fmod {
namespace {

constexpr EnumTextTable<SelectionMode, 3> SELECTION_MODE_TEXTS{{
    {SelectionMode::All, "all"},
    {SelectionMode::EventFolders, "event_folders"},
    {SelectionMode::Banks, "banks"},
}};
static_assert(enum_table_in_order(SELECTION_MODE_TEXTS));

}  // namespace

std::string_view to_text(SelectionMode mode) {
  return enum_text(SELECTION_MODE_TEXTS, mode);
}

SelectionMode parse_selection_mode(std::string_view text) {
  // The strict reading gives nothing for an unknown text such as "Banks", and that nothing becomes
  // All.
  return parse_selection_mode_name(text).value_or(SelectionMode::All);
}

std::optional<SelectionMode> parse_selection_mode_name(std::string_view text) {
  return enum_from_text(SELECTION_MODE_TEXTS, text);
}

std::ostream& operator<<(std::ostream& out, SelectionMode mode) {
  return out << to_text(mode);
}

}  // namespace tolvaric::fmod
