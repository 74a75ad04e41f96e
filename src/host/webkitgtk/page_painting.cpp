#include "host/webkitgtk/page_painting.hpp"

#include "platform/environment.hpp"
#include "platform/graphics.hpp"

namespace tessary::host {

bool choose_page_painting() {
  if (!platform::gpu_render_node_present()) platform::set_env_if_unset("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1");
  return platform::get_env("WEBKIT_SKIA_ENABLE_CPU_RENDERING") == "1";
}

}  // namespace tessary::host
