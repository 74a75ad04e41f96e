/*
 * Writes PNG files through GDK, either from the screen area a window covers or from an existing
 * picture file. Both functions return false on failure and drop the GDK error details.
 */
#include "x_screenshot.hpp"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <cstdlib>

namespace tessary::testing {

bool save_x_window_png(const std::string& xid, const std::filesystem::path& file) {
  if (!gdk_init_check(nullptr, nullptr)) return false;
  GdkDisplay* display = gdk_display_get_default();
  // The id is read as decimal, so a hexadecimal "0x1a" would give 0.
  const auto id = static_cast<Window>(std::strtoul(xid.c_str(), nullptr, 10));
  GdkWindow* window = gdk_x11_window_foreign_new_for_display(display, id);
  if (window == nullptr) return false;
  // The window as the screen shows it: its area of the root window.
  int x = 0;
  int y = 0;
  // The origin is in root window coordinates, which the capture below needs. Since pixels come
  // from the root window, anything overlapping this window appears in the picture too.
  gdk_window_get_origin(window, &x, &y);
  const int width = gdk_window_get_width(window);
  const int height = gdk_window_get_height(window);
  g_object_unref(window);
  GdkPixbuf* picture = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
  if (picture == nullptr) return false;
  const bool saved = gdk_pixbuf_save(picture, file.c_str(), "png", nullptr, nullptr) != FALSE;
  g_object_unref(picture);
  return saved;
}

bool save_ppm_as_png(const std::filesystem::path& ppm, const std::filesystem::path& png) {
  GdkPixbuf* picture = gdk_pixbuf_new_from_file(ppm.c_str(), nullptr);
  if (picture == nullptr) return false;
  const bool saved = gdk_pixbuf_save(picture, png.c_str(), "png", nullptr, nullptr) != FALSE;
  g_object_unref(picture);
  return saved;
}

}  // namespace tessary::testing
