// Test-only process helpers, written against POSIX directly: the launcher's
// own process layer is not what these tests are about.
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

// POSIX leaves the declaration of this variable to the program; child_environment reads the
// inherited entries from it.
extern char** environ;

namespace tessary::testing {

namespace {

// Inherited entries whose name occurs in `changes` are left out before the new pairs are appended,
// so an overridden name is not there twice. With A=1 inherited and A=2 in `changes`, just A=2
// reaches the child. An empty value gives "A=", so a variable can be emptied this way but not
// removed.
std::vector<std::string> child_environment(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> out;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!changes.contains(text.substr(0, text.find('=')))) out.push_back(text);
  }
  for (const auto& [name, value] : changes) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into `texts`, so that vector must stay alive and unchanged until the spawn has
// returned. The closing null is how the spawn call finds the end of argv and envp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// An exit with code 3 gives {true, 3}, an end by SIGKILL gives {false, 9}, and a status that is
// neither gives {false, -1}.
ChildExit exit_of(int status) {
  if (WIFEXITED(status)) return {true, WEXITSTATUS(status)};
  return {false, WIFSIGNALED(status) ? WTERMSIG(status) : -1};
}

// The posix_spawn functions return their error number instead of setting errno, so `rc` itself
// goes to strerror.
void check(int rc, const char* what) {
  if (rc != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(rc));
}

}  // namespace

ChildExit run_child(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, ChildStderr stderr_mode,
                    const std::filesystem::path& stderr_file) {
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto env_texts = child_environment(env);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);

  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  check(posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0), "stdin");
  check(posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0), "stdout");
  // Both stay -1 unless a pipe mode sets them; the closing steps after the spawn rely on that.
  int pipe_write = -1;
  int pipe_read = -1;
  switch (stderr_mode) {
    case ChildStderr::ToFile:
      check(posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600),
            "stderr");
      break;
    case ChildStderr::Closed:
      check(posix_spawn_file_actions_addclose(&actions, 2), "stderr");
      break;
    case ChildStderr::BrokenPipe: {
      int fds[2];
      // Close-on-exec keeps the original pipe ends out of the child. The copy that dup2 puts on
      // descriptor 2 does not carry the flag, so it is the one that survives.
      if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      // With the reading end closed before the spawn, even the child's first write to standard
      // error finds no reader.
      close(fds[0]);
      pipe_write = fds[1];
      check(posix_spawn_file_actions_adddup2(&actions, pipe_write, 2), "stderr");
      break;
    }
    case ChildStderr::SlowPipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
      pipe_read = fds[0];
      pipe_write = fds[1];
      check(posix_spawn_file_actions_adddup2(&actions, pipe_write, 2), "stderr");
      break;
    }
  }

  posix_spawnattr_t attr;
  check(posix_spawnattr_init(&attr), "spawn attributes");
  sigset_t all;
  // Ignored signals stay ignored across exec, and a PipedChild made earlier in this process leaves
  // SIGPIPE ignored. Resetting them all makes the child's behaviour independent of which tests ran
  // before.
  sigfillset(&all);
  check(posix_spawnattr_setsigdefault(&attr, &all), "signal defaults");
  sigset_t none;
  // Blocked signals are inherited too, so the child gets an empty mask.
  sigemptyset(&none);
  check(posix_spawnattr_setsigmask(&attr, &none), "signal mask");
  // The two sets above have no effect unless their flags are set.
  check(posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK), "spawn flags");

  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The test's own copy must go, or the read loop below would never see the end of the pipe, even
  // after the child has ended.
  if (pipe_write >= 0) close(pipe_write);
  // `check` throws on a failed spawn, so the reading end is closed before it.
  if (rc != 0 && pipe_read >= 0) close(pipe_read);
  check(rc, "spawn");

  // The pipe is emptied before waiting for the child: a child blocked on a full pipe cannot end,
  // and waiting first would hang both sides.
  if (pipe_read >= 0) {
    // 512 bytes every 50 us: the pipe stays full while the child writes.
    const int out = open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    char piece[512];
    for (;;) {
      const ssize_t n = read(pipe_read, piece, sizeof piece);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // When the file could not be opened, the bytes are still read and dropped, so that the child
      // can go on. A failed or short write ends the reading.
      if (out >= 0 && write(out, piece, static_cast<std::size_t>(n)) != n) break;
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (out >= 0) close(out);
    close(pipe_read);
  }

  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  return exit_of(status);
}

PipedChild::PipedChild(const std::filesystem::path& program, const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, const std::filesystem::path& stderr_file,
                       const std::filesystem::path& cwd) {
  // A child that ended early must not end the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> argv_texts{program.string()};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  auto env_texts = child_environment(env);
  auto argv = pointers(argv_texts);
  auto envp = pointers(env_texts);

  int in_pipe[2];
  int out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t actions;
  check(posix_spawn_file_actions_init(&actions), "file actions");
  check(posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0), "stdin");
  check(posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1), "stdout");
  // Actions run in the order they were added, so a relative `stderr_file` is opened from the
  // test's folder, before the child changes to `cwd`.
  check(posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600),
        "stderr");
  if (!cwd.empty()) check(posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str()), "working folder");
  // No attributes are passed, so unlike in run_child the child inherits the signal mask and the
  // ignored SIGPIPE.
  const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The child's ends are closed here: holding out_pipe[1] would keep read_line from seeing the end
  // of output, and holding in_pipe[0] would keep a write to an ended child from failing.
  close(in_pipe[0]);
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  check(rc, "spawn");
}

// The kill is skipped once wait() has collected the exit, because the system may then have given
// the process number to another process. The waitpid after the kill leaves no zombie behind.
PipedChild::~PipedChild() {
  close_input();
  if (!exit_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

// A pipe may take just part of the bytes, so the rest is offered again; the call blocks while the
// pipe is full and the child does not read.
void PipedChild::write_input(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(stdin_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("write to child: ") + std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PipedChild::close_input() {
  if (stdin_fd_ >= 0) close(stdin_fd_);
  // Makes a second call harmless, such as the one from the destructor.
  stdin_fd_ = -1;
}

// One read may bring several lines or part of one, so bytes after the first newline stay in
// `buffered_` for later calls. After "a\nb\nc" two calls return "a" and "b", while "c" waits for
// its newline.
std::optional<std::string> PipedChild::read_line(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (auto nl = buffered_.find('\n'); nl != std::string::npos) {
      std::string line = buffered_.substr(0, nl);
      buffered_.erase(0, nl + 1);
      return line;
    }
    if (output_ended_) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{stdout_fd_, POLLIN, 0};
    // A negative time would make poll wait without limit. Clamped to 0, a passed deadline still
    // takes output that is already there.
    const int ready = poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    char buf[65536];
    const ssize_t n = ::read(stdout_fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      output_ended_ = true;
      continue;
    }
    buffered_.append(buf, static_cast<std::size_t>(n));
  }
}

std::optional<ChildExit> PipedChild::wait(std::chrono::milliseconds timeout) {
  // A child can be collected only once, so later calls answer from the stored exit.
  if (exit_) return exit_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // waitpid has no time limit of its own, so it is asked every 5 ms without blocking; a timeout
    // of 0 still asks once.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      exit_ = exit_of(status);
      return exit_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// umask returns the mask it replaces, which the destructor puts back. The mask belongs to the
// whole process, so other threads see the change as well.
ScopedUmask::ScopedUmask(unsigned mask) : previous_(umask(static_cast<mode_t>(mask))) {}

ScopedUmask::~ScopedUmask() { umask(static_cast<mode_t>(previous_)); }

}  // namespace tessary::testing
