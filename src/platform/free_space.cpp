/*
 * Keeps an optional byte count in two process-wide atomics, so that threads can set and read it
 * without a lock.
 */
#include "platform/free_space.hpp"

#include <atomic>

namespace tessary::platform {

namespace {

// Whether a figure is set, and which.
std::atomic<bool> stand_in_set{false};
std::atomic<std::uint64_t> stand_in_bytes{0};

}  // namespace

void set_free_space_stand_in(std::optional<std::uint64_t> bytes) {
  stand_in_bytes.store(bytes.value_or(0), std::memory_order_relaxed);
  // Stored last with release: a reader whose acquire load sees true also sees the figure written
  // before it.
  stand_in_set.store(bytes.has_value(), std::memory_order_release);
}

std::optional<std::uint64_t> free_space_stand_in() {
  if (!stand_in_set.load(std::memory_order_acquire)) return std::nullopt;
  return stand_in_bytes.load(std::memory_order_relaxed);
}

}  // namespace tessary::platform
