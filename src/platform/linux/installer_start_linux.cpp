/*
 * Starts the installer detached; success carries no number, and a failed start is passed on.
 */
#include "platform/installer_start.hpp"

namespace tessary::platform {

Result<std::optional<long>> start_installer(const ProcessCommand& command) {
  TRY(spawn_detached(command));
  return std::optional<long>();
}

}  // namespace tessary::platform
