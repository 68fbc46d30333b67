/*
 * Ties the sticker to the command layer: one command reads its state, while the other command and
 * the first-view hook both end in the same release call.
 */
#include "brand_overlay/brand_overlay_commands.h"

namespace tolvaric {

void register_brand_overlay_commands(CommandLayer& layer, BrandOverlay& overlay) {
  layer.register_command({"get_brand_overlay_active", CommandRuns::Inline,
                          [&overlay](const CommandCall&, const ReplyChannel& reply) {
                            reply(CommandReply::json(overlay.is_active() ? "true" : "false"));
                          }});
  layer.register_command({"app_release_brand_overlay", CommandRuns::Inline,
                          [&overlay](const CommandCall&, const ReplyChannel& reply) {
                            overlay.release();
                            reply(CommandReply::json("true"));
                          }});
  // Kept apart from the commands because no reply channel exists here.
  layer.set_release_brand_overlay([&overlay] { overlay.release(); });
}

}  // namespace tolvaric
