#pragma once

#include <string_view>

namespace tessary::platform::linux_io {

// Writes all of `bytes` to the descriptor: one write call unless the system
// takes fewer bytes, interrupted calls retried. Returns 0 or the errno value.
int write_all(int fd, std::string_view bytes) noexcept;

}  // namespace tessary::platform::linux_io
