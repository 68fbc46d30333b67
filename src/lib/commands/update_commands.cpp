/*
 * Puts the update commands into the command table and passes the main window's focus gains on to
 * the updater; losing the focus does nothing here. Both command bodies hold the Updates object by
 * reference, so it must outlive every call made to them.
 */
#include "lib/commands/update_commands.h"

namespace tolvaric {

std::vector<CommandDefinition> update_command_definitions(updates::Updates& updates) {
  std::vector<CommandDefinition> definitions;
  definitions.push_back({"get_update_status", CommandRuns::Task,
                         [&updates](const CommandCall&, const ReplyChannel& reply) {
                           reply(CommandReply::json(to_compact_json(
                               updates::update_status_json(updates.update_status_snapshot()))));
                         }});
  definitions.push_back({"install_and_restart_update", CommandRuns::Task,
                         [&updates](const CommandCall&, const ReplyChannel& reply) {
                           const bool installed = updates.install_pending_update();
                           reply(CommandReply::json(installed ? "true" : "false"));
                         }});
  return definitions;
}

void register_update_commands(CommandLayer& layer, updates::Updates& updates) {
  // The returned vector lives until the loop ends, so each definition can be moved out of it.
  for (CommandDefinition& definition : update_command_definitions(updates))
    layer.register_command(std::move(definition));
}

void on_main_window_focus_changed(updates::Updates& updates, bool focused) {
  if (focused) updates.recheck_updates_on_focus();
}

}  // namespace tolvaric
