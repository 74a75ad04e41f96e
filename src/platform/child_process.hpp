#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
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
  // Whether it has ended (and was reaped); none when the system cannot tell.
  virtual std::optional<bool> has_exited() = 0;
  // Asks it to end (SIGTERM) and returns at once; one that is still there 2 s
  // later is killed. A process that has ended already gives the system's
  // "No such process".
  virtual Status terminate() = 0;
};

// Learns when the children that the launcher started end and reaps them, and
// runs the kill that follows a termination. The desktop host puts one on its
// main loop in place; the process's own, used until then and in the headless
// driver, waits on threads of its own, so no caller ever waits for a child.
// How a child ended: its exit code, or none when a signal ended it (or the
// system could not tell).
using ChildEnded = std::function<void(std::optional<int> exit_code)>;

class ChildWatch {
 public:
  virtual ~ChildWatch() = default;
  // Calls `ended` with how the process ended, once it has ended and was reaped.
  virtual void watch(int pid, ChildEnded ended) const = 0;
  // Calls `task` once, `delay` from now.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> task) const = 0;
};

// The process-wide child watch, and putting another in its place (returns the
// previous one). Children keep the watch that was in place when they started.
std::shared_ptr<const ChildWatch> child_watch();
std::shared_ptr<const ChildWatch> replace_child_watch(std::shared_ptr<const ChildWatch> watch);

// How many children were asked to end and have not ended yet.
std::size_t children_ending();

// A program and its arguments, handed to the system as a list: no shell reads them.
struct ProcessCommand {
  std::string program;
  std::vector<std::string> args;
  // Whether the system ends the process when the launcher ends, a crash or a
  // kill included (a console that only shows the launcher's log).
  bool ends_with_launcher = false;

  friend bool operator==(const ProcessCommand&, const ProcessCommand&) = default;
};

// Starts the command as a process of its own session, with its standard
// streams on the null device and none of the launcher's other descriptors. A
// program without "/" is searched on PATH. The error is the system's text, for
// a program that cannot be found "No such file or directory (os error 2)".
// The process-wide child watch reaps it when it ends, and then calls `ended`
// (when given) with how it ended, on the watch's thread. A command that ends
// with the launcher must be started from the thread that lives as long as the
// launcher does (the main thread).
Result<std::unique_ptr<ChildProcess>> spawn_detached(const ProcessCommand& command, ChildEnded ended = {});

}  // namespace tessary::platform
