#include "base/cancel_token.hpp"

namespace tessary::base {

void CancelToken::cancel() {
  {
    // Taking the lock orders the store before any waiter's predicate check.
    std::lock_guard lock(mutex_);
    cancelled_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool CancelToken::sleep_for(std::chrono::nanoseconds duration) const {
  std::unique_lock lock(mutex_);
  return !wake_.wait_for(lock, duration, [this] { return cancelled(); });
}

}  // namespace tessary::base
