/*
 * Starts a child process with its standard output and error on two pipes and gives the caller a
 * reader for each plus an object to wait on. spawn_piped makes the pipes, prepares the spawn, and
 * then keeps only the read ends. The readers and the waiter are independent: reading ends when the
 * write ends are closed, and wait collects the exit status that exit_status_text puts into words.
 */
#include <fcntl.h>
#include <fmt/core.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/game_process.hpp"
#include "platform/linux/fd_io.hpp"
#include "platform/linux/spawn_setup.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

namespace {

class PosixPipeReader final : public PipeReader {
 public:
  explicit PosixPipeReader(linux_io::UniqueFd fd) : fd_(std::move(fd)) {}
  Result<std::size_t> read(char* buffer, std::size_t length) override {
    while (true) {
      const ssize_t n = ::read(fd_.get(), buffer, length);
      // Zero means that every write end is closed; the caller sees it as an empty read.
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return std::unexpected(last_os_error());
    }
  }

 private:
  linux_io::UniqueFd fd_;
};

class PosixWaitedProcess final : public WaitedProcess {
 public:
  explicit PosixWaitedProcess(pid_t pid) : pid_(pid) {}
  int pid() const override { return pid_; }
  Result<ExitStatus> wait() override {
    int status = 0;
    // This reaps the child, after which the system may give its pid to another process, so the pid
    // is no longer a name for this child.
    while (waitpid(pid_, &status, 0) < 0) {
      if (errno != EINTR) return std::unexpected(last_os_error());
    }
    if (WIFEXITED(status)) return ExitStatus{true, WEXITSTATUS(status), false};
    // For a child ended by a signal, `code` holds the signal number instead of an exit code.
    return ExitStatus{false, WTERMSIG(status), WCOREDUMP(status) != 0};
  }

 private:
  pid_t pid_;
};

}  // namespace

std::string exit_status_text(const ExitStatus& status) {
  if (status.exited) return fmt::format("exit code: {}", status.code);
  // Null for a number without a known name. Signal 11 with a core dump reads "signal: 11 (SIGSEGV)
  // (core dumped)".
  const char* abbrev = sigabbrev_np(status.code);
  std::string text = abbrev != nullptr ? fmt::format("signal: {} (SIG{})", status.code, abbrev)
                                       : fmt::format("signal: {}", status.code);
  if (status.core_dumped) text += " (core dumped)";
  return text;
}

Result<PipedProcess> spawn_piped(const ProcessCommand& command, const std::filesystem::path& working_dir) {
  linux_io::UniqueFd out_read, out_write, err_read, err_write;
  if (const int e = linux_io::open_cloexec_pipe(out_read, out_write); e != 0) return std::unexpected(os_error(e));
  if (const int e = linux_io::open_cloexec_pipe(err_read, err_write); e != 0) return std::unexpected(os_error(e));
  linux_io::SpawnSetup setup;
  int e = setup.pipe_standard_streams(out_write.get(), err_write.get());
  // Each step runs only while `e` is 0, so the first failure is the one reported.
  e = e ? e : posix_spawn_file_actions_addchdir_np(&setup.actions, working_dir.c_str());
  e = e ? e : setup.finish(0);
  if (e != 0) return std::unexpected(os_error(e));
  pid_t pid = -1;
  if (e = setup.spawn(command, pid); e != 0) return std::unexpected(os_error(e));
  // Only the child holds the write ends now, so the pipes end when it does.
  out_write.reset();
  err_write.reset();
  return PipedProcess{std::make_unique<PosixWaitedProcess>(pid), std::make_unique<PosixPipeReader>(std::move(out_read)),
                      std::make_unique<PosixPipeReader>(std::move(err_read))};
}

}  // namespace tessary::platform
