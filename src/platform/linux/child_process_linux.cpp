#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/linux/spawn_setup.hpp"
#include "platform/os_error.hpp"

extern char** environ;

namespace tessary::platform {

namespace {

// How long a terminated process gets to end by itself before it is killed.
constexpr auto kTerminateGrace = std::chrono::seconds(2);
constexpr auto kTerminatePoll = std::chrono::milliseconds(20);

class PosixChild final : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  ~PosixChild() override {
    // A process that ended meanwhile is reaped; a running one is left to run.
    if (!reaped_) (void)has_exited();
  }

  std::optional<bool> has_exited() override {
    if (reaped_) return true;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) reaped_ = true;
    if (done < 0) return std::nullopt;
    return reaped_;
  }

  Status terminate() override {
    if (reaped_) return std::unexpected(os_error(ESRCH));
    if (kill(pid_, SIGTERM) != 0) return std::unexpected(last_os_error());
    for (auto waited = std::chrono::milliseconds(0); waited < kTerminateGrace; waited += kTerminatePoll) {
      const auto ended = has_exited();
      if (!ended || *ended) return {};
      std::this_thread::sleep_for(kTerminatePoll);
    }
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return {};
  }

 private:
  pid_t pid_;
  bool reaped_ = false;
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> spawn_detached(const ProcessCommand& command) {
  linux_io::SpawnSetup setup;
  int err = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  err = err ? err : posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  err = err ? err : posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  err = err ? err : setup.finish(POSIX_SPAWN_SETSID);
  if (err != 0) return std::unexpected(os_error(err));
  std::vector<char*> argv = linux_io::spawn_argv(command);
  pid_t pid = -1;
  if (const int e =
          posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ);
      e != 0) {
    return std::unexpected(os_error(e));
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid));
}

}  // namespace tessary::platform
