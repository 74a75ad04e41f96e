#pragma once

#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// Hands an http or https address to the desktop's handler of addresses
// (xdg-open, started from an argument list that no shell reads; on Windows
// the shell's "open" of the address, platform/windows/shell_execute.hpp). Any other
// address, or one holding white space or control characters, is refused
// with "only http and https addresses are opened: {address}"; a handler that
// cannot be started gives the system's text.
Status open_link(std::string_view address);

}  // namespace tessary::platform
