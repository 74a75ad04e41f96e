#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/error.hpp"
#include "platform/child_process.hpp"

namespace tessary::platform {

// What a program that was run to its end (or to its time limit) wrote.
struct CapturedRun {
  std::string standard_output;
  std::string standard_error;
  // The exit code when it ended by itself; none when a signal ended it.
  std::optional<int> exit_code;
  // True when the time limit passed: the program and every process of its
  // group were then killed.
  bool timed_out = false;
};

// Runs the command with standard input on the null device, standard output
// and standard error each on a pipe that is read while the program runs (both
// at once, so a program that fills one pipe cannot stall), and none of the
// launcher's other descriptors. The program runs in a process group of its
// own; when it has not ended within `time_limit`, the group is killed and the
// run ends at once. At most `max_output_bytes` of each stream are kept; the
// rest is read and dropped. A program without "/" is searched on PATH. Fails
// with the system's error when the program cannot be started.
Result<CapturedRun> run_captured(const ProcessCommand& command, std::chrono::milliseconds time_limit,
                                 std::size_t max_output_bytes = std::size_t{1} << 20);

}  // namespace tessary::platform
