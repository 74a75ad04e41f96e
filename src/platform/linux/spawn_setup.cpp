/*
 * Prepares the file actions and attributes for posix_spawn and starts the program with them. The
 * caller sets up the standard streams first, then calls `finish`, then `spawn`.
 */
#include "platform/linux/spawn_setup.hpp"

#include <fcntl.h>
#include <signal.h>

#include <string>
#include <vector>

extern char** environ;

namespace tessary::platform::linux_io {

SpawnSetup::SpawnSetup() {
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
}

SpawnSetup::~SpawnSetup() {
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
}

int SpawnSetup::pipe_standard_streams(int output_fd, int error_fd) {
  int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // File actions run in the child in the order they were added. From here on the first error is
  // kept and skips the remaining steps.
  e = e ? e : posix_spawn_file_actions_adddup2(&actions, output_fd, 1);
  return e ? e : posix_spawn_file_actions_adddup2(&actions, error_fd, 2);
}

int SpawnSetup::finish(short flags) {
  // Must follow the dup2 actions: closing from 3 on earlier would take away the pipe ends they
  // copy.
  int err = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  err = err ? err : posix_spawnattr_setsigmask(&attributes, &none);
  err = err ? err : posix_spawnattr_setsigdefault(&attributes, &all);
  err = err ? err : posix_spawnattr_setflags(&attributes, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  return err;
}

int SpawnSetup::spawn(const ProcessCommand& command, pid_t& pid) const {
  // The pointers borrow the strings of `command`, and the list must end with a null.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return posix_spawnp(&pid, command.program.c_str(), &actions, &attributes, argv.data(), environ);
}

}  // namespace tessary::platform::linux_io
