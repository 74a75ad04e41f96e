#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/child_process.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/process_start.hpp"

namespace tessary::platform {

namespace {

std::atomic<std::size_t> ending_children{0};

struct ChildState {
  explicit ChildState(windows_io::UniqueHandle handle, windows_io::UniqueHandle tie = {})
      : process(std::move(handle)), job(std::move(tie)) {}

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

  const windows_io::UniqueHandle process;
  // For a child that ends with the launcher: the only handle of the job it
  // runs in, which kills it once the handle goes, when the launcher ends in
  // whatever way. The watch holds the state until the child has ended.
  const windows_io::UniqueHandle job;
  std::atomic<bool> ended{false};

 private:
  std::mutex mutex;
  bool ending = false;
};

class WindowsChild final : public ChildProcess {
 public:
  explicit WindowsChild(std::shared_ptr<ChildState> state) : state_(std::move(state)) {}

  // Asked of the process itself: its watch may have lost sight of it.
  std::optional<bool> has_exited() override {
    const DWORD waited = WaitForSingleObject(state_->process.get(), 0);
    if (waited == WAIT_OBJECT_0) return true;
    if (waited == WAIT_TIMEOUT) return false;
    return std::nullopt;
  }

  // Windows has no request to end that a program of any kind answers: the
  // process is ended at once, as the system's own "end task" does.
  Status terminate() override {
    if (!TerminateProcess(state_->process.get(), 1)) return std::unexpected(last_os_error());
    state_->mark_ending();
    return {};
  }

 private:
  std::shared_ptr<ChildState> state_;
};

// The child, watched until it ends; `job` (if any) is held as long.
std::unique_ptr<ChildProcess> watched(windows_io::StartedProcess started, windows_io::UniqueHandle job,
                                      ChildEnded ended) {
  auto state = std::make_shared<ChildState>(std::move(started.process), std::move(job));
  child_watch()->watch(static_cast<int>(started.pid), [state, ended = std::move(ended)](std::optional<int> exit_code) {
    state->mark_ended();
    if (ended) ended(exit_code);
  });
  return std::make_unique<WindowsChild>(std::move(state));
}

}  // namespace

// Started with a console of its own, so that a console program (the debug
// console's PowerShell) shows in a window of its own with that console's
// streams, and without any handle of the launcher; a program with windows
// (the browser, an installer) gets no console. Ctrl+C in the launcher's
// console does not reach it. One that ends with the launcher runs in a job
// that kills it when the launcher's last handle of the job goes.
Result<std::unique_ptr<ChildProcess>> spawn_detached(const ProcessCommand& command, ChildEnded ended) {
  windows_io::StartOptions options;
  options.flags = CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP;
  // Where no job can be had (a job of the launcher's own that takes no
  // other, on an old system), the child is started as any other: a console
  // that outlives the launcher is better than none.
  if (command.ends_with_launcher) {
    if (windows_io::UniqueHandle job = windows_io::make_kill_job(); job.valid()) {
      if (auto started = windows_io::start_in_job(command, options, job.get())) {
        return watched(std::move(*started), std::move(job), std::move(ended));
      }
    }
  }
  return watched(TRY(windows_io::start_process(command, options)), {}, std::move(ended));
}

std::size_t children_ending() { return ending_children.load(); }

}  // namespace tessary::platform
