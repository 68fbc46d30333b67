#pragma once
// The sticker's two commands, answered at once on the interface thread.

#include "brand_overlay/brand_overlay.h"
#include "lib/command_layer.h"

namespace tolvaric {

// `get_brand_overlay_active` answers whether the sticker is in use; `app_release_brand_overlay`
// lets it appear and answers true; the first view (`app_initial_view_ready`) releases it too.
// `overlay` must outlive the layer's dispatching.
void register_brand_overlay_commands(CommandLayer& layer, BrandOverlay& overlay);

}  // namespace tolvaric
