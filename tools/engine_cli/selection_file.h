#pragma once
// The event selection of the plan and apply subcommands: a file holding the selection as the page
// sends it (a JSON object, or an array in declaration order).

#include "fmod/plan/event_selection.h"

#include <expected>
#include <optional>
#include <string>

namespace tolvaric::engine_cli {

// The selection in the file, or a message that starts with the file's path.
std::expected<std::optional<fmod::EventSelection>, std::string> read_selection_file(
    const std::string& path);

// A command line must not get a narrower or wider migration than it asked for because of a slip:
// the message for a selection whose mode is none of "all", "event_folders" and "banks" (the plan
// itself would read it as "all"), nothing otherwise.
std::optional<std::string> selection_mode_fault(
    const std::optional<fmod::EventSelection>& selection, const std::string& path);

}  // namespace tolvaric::engine_cli
