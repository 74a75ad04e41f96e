#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/clock.hpp"

namespace tessary::testing {

// Clocks that move only when the test moves them; both start at fixed instants.
class ManualClock final : public platform::Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(wall_ms_.load()));
  }
  std::chrono::steady_clock::time_point monotonic_now() const override {
    return std::chrono::steady_clock::time_point(std::chrono::milliseconds(monotonic_ms_.load()));
  }
  // Moves both clocks forward.
  void advance(std::chrono::milliseconds by) {
    wall_ms_ += by.count();
    monotonic_ms_ += by.count();
  }

 private:
  std::atomic<long long> wall_ms_{1'700'000'000'000};
  std::atomic<long long> monotonic_ms_{86'400'000};
};

// Puts a manual clock in place of the system's for one test.
class ScopedManualClock {
 public:
  ScopedManualClock() : clock_(std::make_shared<ManualClock>()), previous_(platform::replace_clock(clock_)) {}
  ~ScopedManualClock() { platform::replace_clock(previous_); }
  ScopedManualClock(const ScopedManualClock&) = delete;
  ScopedManualClock& operator=(const ScopedManualClock&) = delete;

  ManualClock& operator*() const { return *clock_; }
  ManualClock* operator->() const { return clock_.get(); }

 private:
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<const platform::Clock> previous_;
};

}  // namespace tessary::testing
