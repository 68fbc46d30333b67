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

}  // namespace tolvaric::engine_cli
