// Game folder, show in folder, version and the switched-off mod-bank check.

#include "lib/desktop_paths.h"
#include "lib/layer_internal.h"
#include "lib/run.h"
#include "support/message_catalogue.h"

namespace tolvaric {

namespace {

void fmod_game_folder(const CommandCall&, const ReplyChannel& reply) {
  // The replace handler turns bytes that are not valid UTF-8 into the replacement character, where
  // a plain dump would throw and the call would be refused.
  reply(CommandReply::json(
      Json(detect_game_folder()).dump(-1, ' ', false, Json::error_handler_t::replace)));
}

void show_item_in_folder(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  TOLVARIC_READ_ARG(path, args.required_string("fullPath"), reply);
  auto outcome = reveal_in_file_manager(call.layer.host(), *path);
  if (!outcome) {
    reply(CommandReply::refusal(outcome.error()));
    return;
  }
  // There are three ways out: an error refuses the call with its text, Started answers true, and
  // every other outcome answers false without being an error.
  reply(CommandReply::json(*outcome == RevealOutcome::Started ? "true" : "false"));
}

void app_get_version(const CommandCall&, const ReplyChannel& reply) {
  reply(CommandReply::json(Json(application_version()).dump()));
}

void fmod_check_mod_banks(const CommandCall& call, const ReplyChannel& reply) {
  CommandArgs args(call.args, call.command);
  // Both arguments are still read, so a missing one is reported as for any other command, before
  // the fixed answer.
  TOLVARIC_READ_ARG(mod_folder, args.required_string("modFolder"), reply);
  TOLVARIC_READ_ARG(game_folder, args.required_string("gameFolder"), reply);
  // Sent as a normal JSON reply with success false, so the page's call itself does not fail.
  reply(CommandReply::json(Json{{"success", false}, {"error", messages::BANK_CHECK_OFF}}.dump()));
}

}  // namespace

void register_system_commands(CommandLayer& layer) {
  // Inline, so the folder is looked for on the dispatching thread and answered before
  // dispatch_command returns.
  layer.register_command({"fmod_game_folder", CommandRuns::Inline, &fmod_game_folder});
  layer.register_command({"show_item_in_folder", CommandRuns::Task, &show_item_in_folder});
  layer.register_command({"app_get_version", CommandRuns::Task, &app_get_version});
  layer.register_command({"fmod_check_mod_banks", CommandRuns::Task, &fmod_check_mod_banks});
}

}  // namespace tolvaric
