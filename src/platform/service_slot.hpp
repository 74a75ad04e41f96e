#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace tessary::platform {

// The process-wide instance of a platform service: the system's own, which a
// test may put another in place of. Safe to read and replace from any thread.
template <class Service>
class ServiceSlot {
 public:
  explicit ServiceSlot(std::shared_ptr<const Service> initial) : current_(std::move(initial)) {}

  std::shared_ptr<const Service> get() const { return current_.load(); }
  // Returns the previous instance.
  std::shared_ptr<const Service> replace(std::shared_ptr<const Service> next) {
    return current_.exchange(std::move(next));
  }

 private:
  std::atomic<std::shared_ptr<const Service>> current_;
};

}  // namespace tessary::platform
