#include "platform/screen_grab.h"

#include <gtk/gtk.h>

#include <cstdio>

namespace tolvaric::platform {

int screen_grab_main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen-grab OUT.png\n");
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "screen-grab: no display\n");
    return 1;
  }
  GdkWindow* root = gdk_get_default_root_window();
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                  gdk_window_get_height(root));
  if (!picture) {
    std::fprintf(stderr, "screen-grab: the screen could not be read\n");
    return 1;
  }
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save(picture, argv[1], "png", &error, nullptr);
  g_object_unref(picture);
  if (!saved) {
    std::fprintf(stderr, "screen-grab: %s\n", error ? error->message : "not written");
    if (error) g_error_free(error);
    return 1;
  }
  return 0;
}

}  // namespace tolvaric::platform
