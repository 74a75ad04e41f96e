#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/child_process.hpp"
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

// Frees the spawn settings whatever path the function leaves by.
struct SpawnSettings {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // 0 or the errno value of the first step that failed.
  int prepare() {
    int err = 0;
    err = err ? err : posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    err = err ? err : posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    err = err ? err : posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    err = err ? err : posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    err = err ? err : posix_spawnattr_setsigmask(&attributes, &none);
    err = err ? err : posix_spawnattr_setsigdefault(&attributes, &all);
    err = err ? err
              : posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK |
                                                          POSIX_SPAWN_SETSIGDEF);
    return err;
  }
};

}  // namespace

Result<std::unique_ptr<ChildProcess>> spawn_detached(const ProcessCommand& command) {
  SpawnSettings settings;
  if (const int err = settings.prepare(); err != 0) return std::unexpected(os_error(err));
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(command.program.c_str()));
  for (const std::string& arg : command.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (const int err = posix_spawnp(&pid, command.program.c_str(), &settings.actions, &settings.attributes, argv.data(),
                                   environ);
      err != 0) {
    return std::unexpected(os_error(err));
  }
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid));
}

}  // namespace tessary::platform
