#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// Runs `body` on a new thread with a stack of `stack_bytes` and the given name
// (cut to the system's limit), and waits for it to end. Fails with the
// system's error when the thread cannot be started; `body` must not throw.
Status run_on_thread_and_wait(std::size_t stack_bytes, std::string_view name, std::function<void()> body);

}  // namespace tessary::platform
