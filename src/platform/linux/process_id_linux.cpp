#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/temporary_files.hpp"

namespace tessary::platform {

long current_process_id() { return static_cast<long>(getpid()); }

bool process_exists(long pid) {
  if (pid <= 0 || static_cast<long>(static_cast<pid_t>(pid)) != pid) return false;
  // Signal 0 only asks; a process of another user answers EPERM.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace tessary::platform
