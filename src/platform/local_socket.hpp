#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// A connected local (Unix domain) stream socket; closed when the object goes.
class LocalSocket {
 public:
  virtual ~LocalSocket() = default;
  // Writes every byte; a closed peer is an error, never a signal.
  virtual Status send_all(std::string_view bytes) = 0;
  // Up to `length` bytes as they arrive; 0 once the peer has closed. Fails
  // with "timed out waiting for the peer" when nothing arrives before the
  // deadline.
  virtual Result<std::size_t> receive(char* buffer, std::size_t length,
                                      std::chrono::steady_clock::time_point deadline) = 0;
};

// Connects to the socket at `path` only when it is ours: the path itself (not
// followed when it is a link) is a socket owned by the user this process runs
// as, and the process at the other end runs as that user too. Anything else
// fails before or right after connecting, with a text that says why.
// Connecting and sending give up after `receive_limit`.
Result<std::unique_ptr<LocalSocket>> connect_own_local_socket(const std::filesystem::path& path,
                                                              std::chrono::milliseconds receive_limit);

}  // namespace tessary::platform
