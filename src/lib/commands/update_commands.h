#pragma once
// The page's two update commands, and the main window's focus hook that may start a check.

#include "lib/command_layer.h"
#include "updates/update_state.h"

#include <vector>

namespace tolvaric {

// get_update_status: the current UpdateStatus. install_and_restart_update: true when the pending
// update was installed (the process then ends), false when none was pending or the install failed.
std::vector<CommandDefinition> update_command_definitions(updates::Updates& updates);
void register_update_commands(CommandLayer& layer, updates::Updates& updates);

// The main window gained or lost the focus: a gain may start another update check.
void on_main_window_focus_changed(updates::Updates& updates, bool focused);

}  // namespace tolvaric
