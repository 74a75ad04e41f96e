/*
 * Counts noted changes in one atomic number, so a cached value is stale once the number has moved.
 */
#include "platform/environment_generation.hpp"

#include <atomic>

namespace tessary::platform {

namespace {
std::atomic<std::uint64_t> generation{0};
}  // namespace

std::uint64_t environment_generation() { return generation.load(std::memory_order_acquire); }

void note_environment_change() { generation.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace tessary::platform
