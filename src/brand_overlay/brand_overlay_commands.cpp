#include "brand_overlay/brand_overlay_commands.h"

namespace tolvaric {

void register_brand_overlay_commands(CommandLayer& layer, BrandOverlay& overlay) {
  layer.register_command({"get_brand_overlay_active", CommandRuns::Inline,
                          [&overlay](const CommandCall&, ReplyChannel reply) {
                            reply(CommandReply::json(overlay.is_active() ? "true" : "false"));
                          }});
  layer.register_command({"app_release_brand_overlay", CommandRuns::Inline,
                          [&overlay](const CommandCall&, ReplyChannel reply) {
                            overlay.release();
                            reply(CommandReply::json("true"));
                          }});
  // The first view shows the calling window and, unless the page holds it, releases the sticker.
  layer.register_command(
      {"app_initial_view_ready", CommandRuns::Task,
       [&overlay](const CommandCall& call, ReplyChannel reply) {
         bool hold = false;
         if (call.args.is_object() && call.args.contains("holdBrandOverlay")) {
           const Json& value = call.args["holdBrandOverlay"];
           if (!value.is_null() && !value.is_boolean()) {
             reply(CommandReply::refusal(
                 "invalid args `holdBrandOverlay` for command `app_initial_view_ready`: "
                 "invalid type: " +
                 std::string(value.type_name()) + ", expected a boolean"));
             return;
           }
           hold = value.is_boolean() && value.get<bool>();
         }
         call.layer.state().initialViewReady.store(true);
         Host& host = call.layer.host();
         if (auto shown = host.show_window(call.window_label); !shown) {
           reply(CommandReply::refusal(shown.error()));
           return;
         }
         if (auto focused = host.focus_window(call.window_label); !focused) {
           reply(CommandReply::refusal(focused.error()));
           return;
         }
         if (!hold) overlay.release();
         reply(CommandReply::json("true"));
       }});
}

}  // namespace tolvaric
