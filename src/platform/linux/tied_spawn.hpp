#pragma once

#include <sys/types.h>

#include "platform/child_process.hpp"

namespace tessary::platform::linux_io {

// Starts the command as spawn_detached does (its own session, standard
// streams on the null device, no other descriptor of the launcher, every
// signal at its default and none blocked), and has the system kill it when
// the launcher's calling thread ends, however it ends: a crash or a kill
// included. posix_spawn cannot ask for that, so this forks. 0 or the errno
// value of what failed, the program's start included.
int spawn_tied(const ProcessCommand& command, pid_t& pid);

}  // namespace tessary::platform::linux_io
