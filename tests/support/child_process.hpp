#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::testing {

// What a child's standard error is when it starts.
enum class ChildStderr {
  ToFile,      // appended to a file
  Closed,      // descriptor 2 not open
  BrokenPipe,  // a pipe whose reading end is already closed
  SlowPipe,    // a pipe that the test reads in small pieces a moment apart,
               // appending what it reads to the file, so that it fills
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

// A running child whose standard input and output are pipes to the test and
// whose standard error goes to a file; it starts in `cwd` when one is given.
// The destructor kills it if it still runs.
class PipedChild {
 public:
  PipedChild(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::map<std::string, std::string>& env, const std::filesystem::path& stderr_file,
             const std::filesystem::path& cwd = {});
  ~PipedChild();
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;

  // Writes all bytes to the child's standard input.
  void write_input(std::string_view bytes);
  // Closes the child's standard input (it then reads the end of its input).
  void close_input();
  // The next line of the child's standard output, without its line end; none
  // when the output ended or nothing came within the time.
  std::optional<std::string> read_line(std::chrono::milliseconds timeout);
  bool output_ended() const { return output_ended_; }
  // Waits for the child to end; none when it did not end within the time.
  std::optional<ChildExit> wait(std::chrono::milliseconds timeout);
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;
  std::string buffered_;
  bool output_ended_ = false;
  std::optional<ChildExit> exit_;
};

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
