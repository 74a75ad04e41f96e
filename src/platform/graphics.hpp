#pragma once

namespace tessary::platform {

// Whether the system offers a GPU to draw with: a render node of the kernel's
// graphics drivers. Without one, OpenGL is drawn by the processor (Mesa's
// llvmpipe), which compiles every shader program it is given anew.
bool gpu_render_node_present();

}  // namespace tessary::platform
