#include "platform/installer_start.hpp"

namespace tessary::platform {

Status start_installer(const ProcessCommand& command) {
  TRY(spawn_detached(command));
  return {};
}

}  // namespace tessary::platform
