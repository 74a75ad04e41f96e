#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// How long a handler that still runs is waited for before its hand-over
// counts as done: a handler may stay with the browser it started.
inline constexpr std::chrono::milliseconds kLinkHandlerPatience{5000};

// Told once how the hand-over of an address went.
using LinkHandled = std::function<void(Status)>;

// Hands an http or https address to the desktop's handler of addresses
// (xdg-open, started from an argument list that no shell reads; on Windows
// the shell's "open" of the address, platform/windows/shell_execute.hpp). Any other
// address, or one holding white space or control characters, is refused
// with "only http and https addresses are opened: {address}"; a handler that
// cannot be started gives the system's text. Once the handler has started,
// `handled` (when given) is told how it went, on the child watch's thread:
// a handler that ends with an exit code other than 0 failed ("the link
// handler xdg-open ended with exit code {}"; no browser, say), as one that a
// signal ended ("the link handler xdg-open was ended by a signal"); one that
// ends with 0, or still runs after `patience`, handed the address over. The
// Windows shell answers at once, so there `handled` is told before the call
// returns.
Status open_link(std::string_view address, LinkHandled handled = {},
                 std::chrono::milliseconds patience = kLinkHandlerPatience);

// Whether open_link takes the address: http or https (the scheme in any
// case) with something after "//", and only visible characters.
bool openable(std::string_view address);

}  // namespace tessary::platform
