#pragma once

#include <functional>
#include <optional>

namespace tessary::platform {

// Made on the calling thread for a child of this process: a wait that blocks
// until the child has ended (and reaps it where the system asks for that),
// then gives its exit code, or none when a signal ended it or the system
// could not tell. Each system has its own (child_end_linux.cpp,
// child_end_windows.cpp); the child watch runs it on a thread of its own.
std::function<std::optional<int>()> child_end_wait(int pid);

}  // namespace tessary::platform
