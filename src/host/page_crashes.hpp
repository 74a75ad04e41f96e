#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace tessary::host {

// When the web process of the launcher's pages keeps dying, reloading stops
// helping: this counts the ends within a sliding window of time and says
// when the limit is reached.
class PageCrashes {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kLimit = 3;
  static constexpr std::chrono::seconds kWindow{60};

  // Counts one end at `now`; true when it is the limit's within the window.
  bool note(Clock::time_point now);

 private:
  std::deque<Clock::time_point> ends_;
};

}  // namespace tessary::host
