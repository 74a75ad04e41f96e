#include <thread>

#include "platform/child_end.hpp"
#include "platform/child_process.hpp"
#include "platform/service_slot.hpp"

namespace tessary::platform {

namespace {

// The process's own watch: one thread per child waits for its end, one thread
// per delayed task sleeps until it is due.
class ThreadChildWatch final : public ChildWatch {
 public:
  void watch(int pid, ChildEnded ended) const override {
    start([wait = child_end_wait(pid), ended = std::move(ended)] { ended(wait()); });
  }
  void after(std::chrono::milliseconds delay, std::function<void()> task) const override {
    start([delay, task = std::move(task)] {
      std::this_thread::sleep_for(delay);
      task();
    });
  }

 private:
  // A thread that cannot be started leaves its child unreaped (or unkilled)
  // until the launcher ends; nothing else depends on it.
  static void start(std::function<void()> body) noexcept {
    try {
      std::thread(std::move(body)).detach();
    } catch (...) {
    }
  }
};

ServiceSlot<ChildWatch>& watch_slot() {
  static ServiceSlot<ChildWatch> slot{std::make_shared<ThreadChildWatch>()};
  return slot;
}

}  // namespace

std::shared_ptr<const ChildWatch> child_watch() { return watch_slot().get(); }

std::shared_ptr<const ChildWatch> replace_child_watch(std::shared_ptr<const ChildWatch> watch) {
  return watch_slot().replace(std::move(watch));
}

}  // namespace tessary::platform
