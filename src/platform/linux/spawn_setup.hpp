#pragma once

#include <spawn.h>

#include <string>
#include <vector>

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

  // After the caller's own file actions: every descriptor from 3 on closed,
  // every signal at its default action and none blocked, and `flags`
  // (POSIX_SPAWN_SETSID, POSIX_SPAWN_SETPGROUP) besides. 0 or the errno value
  // of the first step that failed.
  int finish(short flags);
};

// The argument vector of a command for posix_spawn; it points into `command`.
std::vector<char*> spawn_argv(const ProcessCommand& command);

}  // namespace tessary::platform::linux_io
