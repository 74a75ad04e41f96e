/*
 * Keeps the pages' event subscriptions in one list, guarded by a mutex that each method holds
 * throughout.
 */
#include "host/event_subscriptions.hpp"

#include <algorithm>

namespace tessary::host {

std::uint64_t EventSubscriptions::listen(std::string window, std::string event) {
  std::lock_guard lock(mutex_);
  // Ids start at 1, are shared by all windows and are not reused, so a late unlisten cannot end a
  // newer subscription.
  const std::uint64_t id = next_id_++;
  subscriptions_.push_back(Subscription{std::move(window), std::move(event), id});
  return id;
}

bool EventSubscriptions::unlisten(std::string_view window, std::uint64_t id) {
  std::lock_guard lock(mutex_);
  // The window must match too, or one page could end another's subscription by its id.
  return std::erase_if(subscriptions_, [&](const Subscription& s) { return s.window == window && s.id == id; }) > 0;
}

void EventSubscriptions::forget_window(std::string_view window) {
  std::lock_guard lock(mutex_);
  std::erase_if(subscriptions_, [&](const Subscription& s) { return s.window == window; });
}

std::vector<EventSubscriptions::Target> EventSubscriptions::targets(std::string_view event,
                                                                    std::optional<std::string_view> only_window) const {
  std::lock_guard lock(mutex_);
  // Copies leave the lock with the caller, so a target may have been unsubscribed by the time it
  // is used.
  std::vector<Target> out;
  for (const Subscription& s : subscriptions_) {
    if (s.event == event && (!only_window || s.window == *only_window)) out.push_back(Target{s.window, s.id});
  }
  return out;
}

}  // namespace tessary::host
