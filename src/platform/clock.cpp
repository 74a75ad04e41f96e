/*
 * Serves the process-wide clock from one slot that clock() reads and replace_clock() swaps.
 */
#include "platform/clock.hpp"

#include "platform/service_slot.hpp"

namespace tessary::platform {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point wall_now() const override { return std::chrono::system_clock::now(); }
  std::chrono::steady_clock::time_point monotonic_now() const override { return std::chrono::steady_clock::now(); }
};

ServiceSlot<Clock>& slot() {
  // Made on the first call, so the system clock is in place before anyone can read or replace it,
  // even during static initialisation.
  static ServiceSlot<Clock> service{std::make_shared<SystemClock>()};
  return service;
}

}  // namespace

std::shared_ptr<const Clock> clock() { return slot().get(); }

std::shared_ptr<const Clock> replace_clock(std::shared_ptr<const Clock> replacement) {
  return slot().replace(std::move(replacement));
}

}  // namespace tessary::platform
