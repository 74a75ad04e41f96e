#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "base/error.hpp"
#include "platform/child_process.hpp"

namespace tessary::platform {

// How a process ended.
struct ExitStatus {
  // True when it exited by itself with `code`; false when signal `code` ended it.
  bool exited = true;
  int code = 0;
  // A signal that ended it left a core dump.
  bool core_dumped = false;

  bool operator==(const ExitStatus&) const = default;
};

// "exit code: 3"; for a signal "signal: 9 (SIGKILL)", followed by
// " (core dumped)" when it left one.
std::string exit_status_text(const ExitStatus& status);

// The read end of a pipe from a child process; closed when the object goes.
class PipeReader {
 public:
  virtual ~PipeReader() = default;
  // Up to `length` bytes as they arrive; 0 once every write end is closed.
  // Interrupted reads are retried; another failure is the system's error.
  virtual Result<std::size_t> read(char* buffer, std::size_t length) = 0;
};

// A started process that its owner waits for.
class WaitedProcess {
 public:
  virtual ~WaitedProcess() = default;
  virtual int pid() const = 0;
  // Blocks until the process has ended and reaps it. A second call fails with
  // the system's error (no such child).
  virtual Result<ExitStatus> wait() = 0;
};

struct PipedProcess {
  std::unique_ptr<WaitedProcess> process;
  std::unique_ptr<PipeReader> standard_output;
  std::unique_ptr<PipeReader> standard_error;
};

// Starts the command in `working_dir` with the launcher's environment,
// standard input on the null device and standard output and standard error
// each on a new pipe. The child gets nothing but those three descriptors; the
// pipes' launcher ends are never inherited by any other child. A program
// without "/" is searched on PATH; a relative one with "/" is taken from the
// working folder. The error is the system's text ("No such file or
// directory (os error 2)"). Nobody but the owner reaps the process: it stays
// until wait() is called.
Result<PipedProcess> spawn_piped(const ProcessCommand& command, const std::filesystem::path& working_dir);

}  // namespace tessary::platform
