#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>
#include <vector>

#include "platform/linux/fd_io.hpp"
#include "platform/linux/spawn_setup.hpp"
#include "platform/os_error.hpp"
#include "platform/process_run.hpp"

namespace tessary::platform {

namespace {

// Both ends of a pipe, closed when the object goes.
struct Pipe {
  linux_io::UniqueFd read_end;
  linux_io::UniqueFd write_end;
  int open() { return linux_io::open_cloexec_pipe(read_end, write_end); }
};

// Waits for the child without a time limit; the exit status, or -1.
int reap(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return status;
}

void record_status(int status, CapturedRun& run) {
  if (status >= 0 && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
}

}  // namespace

Result<CapturedRun> run_captured(const ProcessCommand& command, std::chrono::milliseconds time_limit,
                                 std::size_t max_output_bytes) {
  Pipe out;
  Pipe err;
  if (const int e = out.open(); e != 0) return std::unexpected(os_error(e));
  if (const int e = err.open(); e != 0) return std::unexpected(os_error(e));
  // Standard input on the null device, standard output and error on the
  // pipes, a process group of its own.
  linux_io::SpawnSetup setup;
  int e = setup.pipe_standard_streams(out.write_end.get(), err.write_end.get());
  e = e ? e : posix_spawnattr_setpgroup(&setup.attributes, 0);
  e = e ? e : setup.finish(POSIX_SPAWN_SETPGROUP);
  if (e != 0) return std::unexpected(os_error(e));
  pid_t pid = -1;
  if (e = setup.spawn(command, pid); e != 0) return std::unexpected(os_error(e));
  out.write_end.reset();
  err.write_end.reset();

  const auto deadline = std::chrono::steady_clock::now() + time_limit;
  CapturedRun run;
  std::array<Pipe*, 2> pipes = {&out, &err};
  std::array<std::string*, 2> sinks = {&run.standard_output, &run.standard_error};
  std::array<char, 65536> buffer{};
  auto remaining_ms = [&] {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(std::min<long long>(left.count(), 1000));
  };

  // Reads both pipes until each has ended or the time is up.
  while ((out.read_end.get() >= 0 || err.read_end.get() >= 0) && std::chrono::steady_clock::now() < deadline) {
    std::array<pollfd, 2> fds{};
    for (std::size_t i = 0; i < 2; ++i) fds[i] = pollfd{pipes[i]->read_end.get(), POLLIN, 0};
    const int ready = poll(fds.data(), fds.size(), remaining_ms());
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < 2 && ready > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        pipes[i]->read_end.reset();
        continue;
      }
      const std::size_t room = max_output_bytes - std::min(max_output_bytes, sinks[i]->size());
      sinks[i]->append(buffer.data(), std::min(room, static_cast<std::size_t>(n)));
    }
  }

  // Both outputs ended: the program usually ends at the same moment.
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      record_status(status, run);
      return run;
    }
    if (done < 0 && errno != EINTR) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  (void)reap(pid);
  run.timed_out = true;
  return run;
}

}  // namespace tessary::platform
