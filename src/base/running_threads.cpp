/*
 * Counts detached threads under one mutex and wakes waiters at each change of the count.
 */
#include "base/running_threads.hpp"

#include <system_error>
#include <thread>

namespace tessary::base {

void RunningThreads::add(int delta) {
  std::lock_guard lock(mutex_);
  running_ = delta > 0 ? running_ + 1 : running_ - 1;
  changed_.notify_all();
}

std::optional<std::string> RunningThreads::start_detached(std::function<void()> body) {
  // Counted before the thread starts, so a wait begun after this call cannot miss a body that has
  // yet to run. A refused thread is taken off again below.
  add(+1);
  try {
    std::thread([this, body = std::move(body)] {
      body();
      add(-1);
    }).detach();
    return std::nullopt;
  } catch (const std::system_error& e) {
    add(-1);
    return std::string(e.what());
  }
}

void RunningThreads::wait_until_none() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return running_ == 0; });
}

bool RunningThreads::wait_until_none_for(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return running_ == 0; });
}

}  // namespace tessary::base
