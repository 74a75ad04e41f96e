#include "host/webkitgtk/page_painting.hpp"

#include "platform/environment.hpp"
#include "platform/graphics.hpp"

namespace tessary::host {

bool choose_page_painting() {
  if (!platform::gpu_render_node_present()) platform::set_env_if_unset("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
  const bool on_processor = platform::get_env("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1";
  // One painting thread beside the web process's own: each of WebKit's
  // painters (half the processors, up to 8, by default) keeps a heap of its
  // own, about 3.5 MiB at rest, while the page's frames are small enough for one.
  if (on_processor) platform::set_env_if_unset("WEBKIT_SKIA_CPU_PAINTING_THREADS", "1");
  return on_processor;
}

}  // namespace tessary::host
