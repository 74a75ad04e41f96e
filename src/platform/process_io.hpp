#pragma once

#include <string_view>

namespace tessary::platform {

// Prepares the process's standard streams; the first call of every program's
// main. A write to a closed pipe then fails with an error instead of ending the
// process, and descriptors 0 to 2 are always open (on the null device when the
// parent left one closed), so that no file the program opens later can become
// its standard error.
void prepare_process_io();

// Writes `bytes` to standard error in one write where the system allows it;
// failures (a closed or broken stream) are ignored. The writes of concurrent
// callers never mix: each is written whole before another begins, also where
// the system takes it in pieces (a pipe that is full takes what has room).
void write_to_stderr(std::string_view bytes) noexcept;

}  // namespace tessary::platform
