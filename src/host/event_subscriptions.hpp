#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessary::host {

// The event subscriptions of the pages, as far as the access control granted
// them. Emitting an event delivers it to these and to nothing else; with the
// application's access-control data no page holds one, so nothing is sent.
// Safe to use from any thread.
class EventSubscriptions {
 public:
  struct Target {
    std::string window;
    std::uint64_t id;
  };

  // Registers a subscription of the page in `window` and returns its id.
  std::uint64_t listen(std::string window, std::string event);
  // Ends one of the window's subscriptions; false when it holds none of that id.
  bool unlisten(std::string_view window, std::uint64_t id);
  // Ends every subscription of the window (its page was replaced).
  void forget_window(std::string_view window);
  // The subscriptions to the event: every window's, or those of `only_window`.
  std::vector<Target> targets(std::string_view event, std::optional<std::string_view> only_window = {}) const;

 private:
  struct Subscription {
    std::string window;
    std::string event;
    std::uint64_t id;
  };

  mutable std::mutex mutex_;
  std::vector<Subscription> subscriptions_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tessary::host
