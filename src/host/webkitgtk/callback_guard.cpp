#include "host/webkitgtk/callback_guard.hpp"

#include <string>

#include "core/logging.hpp"

namespace tessary::host {

void log_callback_failure(const char* where, const char* what) noexcept {
  try {
    std::string line = "[launcher.host] ";
    line += where;
    line += " failed: ";
    line += what;
    core::log_line_owned(std::move(line));
  } catch (...) {
    // Nothing is left to tell it with.
  }
}

}  // namespace tessary::host
