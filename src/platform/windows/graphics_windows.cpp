#include "platform/graphics.hpp"

namespace tessary::platform {

// Windows always gives its programs a display adapter to draw with (a GPU's,
// or the system's own software adapter, which the web view picks itself).
bool gpu_render_node_present() { return true; }

}  // namespace tessary::platform
