#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tessary::base {

// A one-way stop signal for long operations. Any thread may cancel; workers
// poll `cancelled()` or wait in `sleep_for`, which wakes as soon as the token
// is cancelled. Share it by reference (or shared_ptr) for the operation's life.
class CancelToken {
 public:
  CancelToken() = default;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;

  void cancel();
  bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

  // Waits for the duration. True when the whole duration passed; false when
  // the token was cancelled first (at once when it already was).
  [[nodiscard]] bool sleep_for(std::chrono::nanoseconds duration) const;

 private:
  std::atomic<bool> cancelled_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable wake_;
};

}  // namespace tessary::base
