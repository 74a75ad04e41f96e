#pragma once

#include <optional>

#include "base/error.hpp"
#include "platform/child_process.hpp"

namespace tessary::platform {

// Starts a downloaded installer's command on its own, so that it outlives the
// launcher, which then ends for the installer to replace its files. On Windows
// it goes through the shell, which asks for an administrator's consent when
// the installer wants one (CreateProcessW refuses such a program), and a bare
// "msiexec.exe" is the one of the system's own folder, never one found on
// PATH. Elsewhere it is a detached process. The installer's process id, or
// none when the system does not tell it (the shell handed the file to a
// process already running; a detached process elsewhere).
Result<std::optional<long>> start_installer(const ProcessCommand& command);

}  // namespace tessary::platform
