/*
 * Writes the message as one line, then leaves through std::_Exit, so no destructors or atexit
 * handlers run.
 */
#include "core/fatal.hpp"

#include <cstdlib>
#include <string>

#include "platform/process_io.hpp"

namespace tessary::core {

void fatal_exit(std::string_view message) noexcept {
  try {
    std::string line(message);
    line.push_back('\n');
    platform::write_to_stderr(line);
  } catch (...) {
  }
  std::_Exit(kFatalExitCode);
}

}  // namespace tessary::core
