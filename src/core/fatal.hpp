#pragma once

#include <string_view>

namespace tessary::core {

// Ends the process after a fatal start-up failure: the message and a line end
// on standard error, exit code 101.
[[noreturn]] void fatal_exit(std::string_view message) noexcept;

inline constexpr int kFatalExitCode = 101;

}  // namespace tessary::core
