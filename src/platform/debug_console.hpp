#pragma once

#include <filesystem>

#include "platform/child_process.hpp"

namespace tessary::platform {

// The console that shows the launcher's log to the player: a terminal window
// running `tail -n +1 -F -- <log>`, which prints the log from its start and
// then every line appended to it, also across a re-created file. The terminal
// is one that stays in the foreground, so that the process the launcher keeps
// is the one that shows the log: xterm, else GNOME Terminal, Konsole or the
// Xfce terminal with the option that keeps it there, found on PATH ("xterm"
// when none is, which then fails to start).
ProcessCommand debug_console_command(const std::filesystem::path& log_path);

}  // namespace tessary::platform
