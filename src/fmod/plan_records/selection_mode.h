#pragma once
// Which of the target's events a selection picks: all of them, those under chosen event folders,
// or those of chosen banks. The text is read where a selection is normalised and written only into
// the plan's summary; everything past the normalising works on the enum.

#include <array>
#include <iosfwd>
#include <optional>
#include <string_view>

namespace tolvaric::fmod {

enum class SelectionMode {
  All,           // "all"
  EventFolders,  // "event_folders"
  Banks,         // "banks"
};

// The modes in the order a usage text lists them.
inline constexpr std::array<SelectionMode, 3> SELECTION_MODES = {
    SelectionMode::All, SelectionMode::EventFolders, SelectionMode::Banks};

// "all", "event_folders" or "banks".
std::string_view to_text(SelectionMode mode);

// The plan's reading of the text the page sends: exactly "event_folders" or "banks" (no trimming,
// no case folding), every other text, the empty one included, "all".
SelectionMode parse_selection_mode(std::string_view text);

// The strict reading, for a command line that reports a slip: one of the three texts exactly, or
// nothing.
std::optional<SelectionMode> parse_selection_mode_name(std::string_view text);

std::ostream& operator<<(std::ostream& out, SelectionMode mode);

}  // namespace tolvaric::fmod
