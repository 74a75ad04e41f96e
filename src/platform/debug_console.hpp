#pragma once

#include <filesystem>

#include "platform/child_process.hpp"

namespace tessary::platform {

// The console that shows the launcher's log to the player: a terminal
// emulator window of its own ("x-terminal-emulator" when PATH has one, else
// "xterm") running `tail -n +1 -F -- <log>`, which prints the log from its
// start and then every line appended to it, also across a re-created file.
ProcessCommand debug_console_command(const std::filesystem::path& log_path);

}  // namespace tessary::platform
