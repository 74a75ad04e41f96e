#pragma once

#include <spawn.h>
#include <sys/types.h>

#include "platform/child_process.hpp"

namespace tessary::platform::linux_io {

// posix_spawn's file actions and attributes, freed whatever path the caller
// leaves by.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;

  SpawnSetup();
  ~SpawnSetup();
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Standard input on the null device, standard output and error on the
  // given write ends; 0 or the errno value.
  int pipe_standard_streams(int output_fd, int error_fd);

  // After the caller's own file actions: every descriptor from 3 on closed,
  // every signal at its default action and none blocked, and `flags`
  // (POSIX_SPAWN_SETSID, POSIX_SPAWN_SETPGROUP) besides. 0 or the errno value
  // of the first step that failed.
  int finish(short flags);

  // Starts the command with these settings and the launcher's environment (a
  // program without "/" is searched on PATH); 0 or the errno value.
  int spawn(const ProcessCommand& command, pid_t& pid) const;
};

}  // namespace tessary::platform::linux_io
