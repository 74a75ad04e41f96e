#pragma once

#include <optional>

#include "error.hpp"

namespace tessary::platform {

// A child process that the launcher started and owns.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Whether it has ended, asked without waiting; none when the system cannot tell.
  virtual std::optional<bool> has_exited() = 0;
  // Asks the system to end it (and its console); errors are the system's text.
  virtual Status terminate() = 0;
};

}  // namespace tessary::platform
