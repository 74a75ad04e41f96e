/*
 * Looks through /dev/dri for a render node, a name starting with renderD such as renderD128; a
 * folder that cannot be opened counts as none.
 */
#include <dirent.h>

#include <cstring>

#include "platform/graphics.hpp"

namespace tessary::platform {

bool gpu_render_node_present() {
  DIR* dri = opendir("/dev/dri");
  if (dri == nullptr) return false;
  bool present = false;
  while (const dirent* entry = readdir(dri)) {
    if (std::strncmp(entry->d_name, "renderD", 7) == 0) {
      present = true;
      break;
    }
  }
  closedir(dri);
  return present;
}

}  // namespace tessary::platform
