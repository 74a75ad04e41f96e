#pragma once

#include <chrono>
#include <memory>

namespace tessary::platform {

// The wall clock and the monotonic clock, behind one service so that tests can
// put a clock of their own in its place.
class Clock {
 public:
  virtual ~Clock() = default;
  // The wall-clock time (UTC).
  virtual std::chrono::system_clock::time_point wall_now() const = 0;
  // A clock that never goes back, for ages and time-outs.
  virtual std::chrono::steady_clock::time_point monotonic_now() const = 0;
};

// The process-wide service: the system's clocks, unless a test replaced them.
std::shared_ptr<const Clock> clock();
// Replaces the process-wide service; returns the previous one. For tests.
std::shared_ptr<const Clock> replace_clock(std::shared_ptr<const Clock> replacement);

}  // namespace tessary::platform
