#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tessary::base {

// Detached threads of one kind, counted while they run, so that a caller can
// wait until none runs any more.
class RunningThreads {
 public:
  // Starts `body` on a detached thread; the system's reason when it refuses
  // a thread (then nothing runs). `body` must not throw.
  std::optional<std::string> start_detached(std::function<void()> body);
  // Blocks until every thread started here has ended.
  void wait_until_none();
  // The same for at most `limit`: false when some still run then.
  bool wait_until_none_for(std::chrono::milliseconds limit);

 private:
  void add(int delta);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t running_ = 0;
};

}  // namespace tessary::base
