/*
 * Saves a picture of the whole X screen to one file, as PPM when the name ends in ".ppm" and as
 * PNG otherwise. The exit status is 0 when the file was written, 1 on failure and 2 for a wrong
 * argument count.
 */
#include "platform/screen_grab.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <string_view>

namespace tolvaric::platform {

namespace {

bool write_ppm(GdkPixbuf* picture, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (!out) return false;
  const int width = gdk_pixbuf_get_width(picture);
  const int height = gdk_pixbuf_get_height(picture);
  const int stride = gdk_pixbuf_get_rowstride(picture);
  const int channels = gdk_pixbuf_get_n_channels(picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(picture);
  bool ok = std::fprintf(out, "P6\n%d %d\n255\n", width, height) > 0;
  for (int y = 0; ok && y < height; ++y) {
    // Rows may be padded: five RGB pixels fill 15 bytes, but the stride can be 16.
    const guchar* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; ok && x < width; ++x) {
      // P6 holds three bytes per pixel, so an alpha byte is skipped.
      ok = std::fwrite(row + static_cast<size_t>(x) * channels, 1, 3, out) == 3;
    }
  }
  // fclose comes first so that it runs even after a failed write; it also reports data that could
  // not be flushed.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int screen_grab_main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: screen-grab OUT.png|OUT.ppm\n");
    return 2;
  }
  // Takes effect only before GTK is initialised.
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
  // A binary PPM is what a test reads pixels from without a PNG decoder.
  if (std::string_view(argv[1]).ends_with(".ppm")) {
    const bool written = write_ppm(picture, argv[1]);
    g_object_unref(picture);
    if (!written) std::fprintf(stderr, "screen-grab: %s not written\n", argv[1]);
    return written ? 0 : 1;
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
