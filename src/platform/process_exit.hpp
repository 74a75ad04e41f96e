#pragma once

namespace tessary::platform {

// Ends the process at once with the exit code, after the standard streams are
// flushed; no destructor or exit handler runs. Log lines need no flush: each is
// written whole when it is logged.
[[noreturn]] void exit_process(int code) noexcept;

}  // namespace tessary::platform
