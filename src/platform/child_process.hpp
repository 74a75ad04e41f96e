#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"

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

// A program and its arguments, handed to the system as a list: no shell reads them.
struct ProcessCommand {
  std::string program;
  std::vector<std::string> args;

  friend bool operator==(const ProcessCommand&, const ProcessCommand&) = default;
};

// Starts the command as a process of its own session, with its standard
// streams on the null device and none of the launcher's other descriptors. A
// program without "/" is searched on PATH. The error is the system's text, for
// a program that cannot be found "No such file or directory (os error 2)".
// The process is reaped once it is known to have ended (has_exited, terminate).
Result<std::unique_ptr<ChildProcess>> spawn_detached(const ProcessCommand& command);

}  // namespace tessary::platform
