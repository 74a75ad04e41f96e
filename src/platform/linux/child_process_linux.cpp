#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
// glibc 2.36 declares these without C linkage for C++.
extern "C" {
#include <sys/pidfd.h>
}
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/linux/spawn_setup.hpp"
#include "platform/linux/tied_spawn.hpp"
#include "platform/os_error.hpp"

namespace tessary::platform {

namespace {

// How long a terminated process gets to end by itself before it is killed.
constexpr auto kTerminateGrace = std::chrono::seconds(2);

// Children asked to end that have not ended yet.
std::atomic<std::size_t> ending_children{0};

// What the child and its watch share. Signals go through a descriptor of the
// process itself, so none can reach another process that was given the same
// id after this one was reaped.
struct ChildState {
  explicit ChildState(int descriptor) : pidfd(descriptor) {}
  ~ChildState() {
    if (pidfd >= 0) close(pidfd);
  }
  ChildState(const ChildState&) = delete;
  ChildState& operator=(const ChildState&) = delete;

  int signal(int number) const { return pidfd_send_signal(pidfd, number, nullptr, 0) == 0 ? 0 : errno; }

  // Counted among the children ending until it has ended.
  void mark_ending() {
    std::lock_guard lock(mutex);
    if (ended || ending) return;
    ending = true;
    ++ending_children;
  }
  void mark_ended() {
    std::lock_guard lock(mutex);
    ended = true;
    if (ending) --ending_children;
    ending = false;
  }

  const int pidfd;
  std::atomic<bool> ended{false};

 private:
  std::mutex mutex;
  bool ending = false;
};

class PosixChild final : public ChildProcess {
 public:
  PosixChild(std::shared_ptr<ChildState> state, std::shared_ptr<const ChildWatch> watch)
      : state_(std::move(state)), watch_(std::move(watch)) {}

  std::optional<bool> has_exited() override { return state_->ended.load(); }

  Status terminate() override {
    if (state_->ended) return std::unexpected(os_error(ESRCH));
    if (const int err = state_->signal(SIGTERM); err != 0) return std::unexpected(os_error(err));
    state_->mark_ending();
    watch_->after(std::chrono::duration_cast<std::chrono::milliseconds>(kTerminateGrace), [state = state_] {
      if (!state->ended) state->signal(SIGKILL);
    });
    return {};
  }

 private:
  std::shared_ptr<ChildState> state_;
  std::shared_ptr<const ChildWatch> watch_;
};

// A detached child through posix_spawn; 0 or the errno value.
int spawn_plain(const ProcessCommand& command, pid_t& pid) {
  linux_io::SpawnSetup setup;
  int rc = posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  rc = rc ? rc : posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
  rc = rc ? rc : posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  rc = rc ? rc : setup.finish(POSIX_SPAWN_SETSID);
  return rc ? rc : setup.spawn(command, pid);
}

}  // namespace

Result<std::unique_ptr<ChildProcess>> spawn_detached(const ProcessCommand& command, ChildEnded ended) {
  pid_t pid = -1;
  if (const int rc = command.ends_with_launcher ? linux_io::spawn_tied(command, pid) : spawn_plain(command, pid);
      rc != 0) {
    return std::unexpected(os_error(rc));
  }
  auto watch = child_watch();
  // The child cannot have been reaped yet: only its watch, set up below, does that.
  const int pidfd = pidfd_open(pid, 0);
  if (pidfd < 0) {
    const int err = errno;
    kill(pid, SIGKILL);
    watch->watch(pid, [](std::optional<int>) {});
    return std::unexpected(os_error(err));
  }
  auto state = std::make_shared<ChildState>(pidfd);
  watch->watch(pid, [state, ended = std::move(ended)](std::optional<int> exit_code) {
    state->mark_ended();
    if (ended) ended(exit_code);
  });
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(std::move(state), std::move(watch)));
}

std::size_t children_ending() { return ending_children.load(); }

}  // namespace tessary::platform
