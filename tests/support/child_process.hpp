#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tessary::testing {

// What a child's standard error is when it starts.
enum class ChildStderr {
  ToFile,      // appended to a file
  Closed,      // descriptor 2 not open
  BrokenPipe,  // a pipe whose reading end is already closed
};

struct ChildExit {
  bool exited = false;  // ended by exit, not by a signal
  int code = -1;        // the exit code, or the signal's number
};

// Runs the program with the arguments and the test process's environment
// changed by `env`, standard input and output on the null device, every
// signal at its default action, and waits for it to end.
ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, ChildStderr stderr_mode,
                    const std::filesystem::path& stderr_file = {});

// Sets the process's file-creation mask for one test.
class ScopedUmask {
 public:
  explicit ScopedUmask(unsigned mask);
  ~ScopedUmask();
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  unsigned previous_;
};

}  // namespace tessary::testing
