#pragma once

#include "base/error.hpp"

namespace tessary::platform {

// The system's error for an error code, as text: the system's message for the
// code followed by " (os error {code})", for example
// "No such file or directory (os error 2)".
Error os_error(int code);

// The same for the calling thread's last system error.
Error last_os_error();

}  // namespace tessary::platform
