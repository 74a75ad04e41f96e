#pragma once

#include "base/error.hpp"

namespace tessary::platform {

// The system's error for an error code, as text: the system's message for the
// code followed by " (os error {code})", for example
// "No such file or directory (os error 2)".
Error os_error(int code);

// The same for the calling thread's last system error.
Error last_os_error();

// The system's code for a path that is no folder where a folder is needed
// (ENOTDIR; ERROR_DIRECTORY on Windows).
int not_a_directory_code();

// Whether the system's code tells of a file that another program holds (a
// sharing or lock violation on Windows; EBUSY or ETXTBSY on Linux): a
// failure that may pass once that program lets go, unlike a full disk, a
// refused permission or a name that cannot be.
bool is_file_in_use_code(int code);

}  // namespace tessary::platform
