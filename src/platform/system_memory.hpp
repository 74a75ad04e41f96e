#pragma once

#include <cstdint>
#include <optional>

namespace tessary::platform {

// The machine's total physical memory in bytes, read afresh; none when the
// system does not tell.
std::optional<std::uint64_t> total_physical_memory();

// Hands the memory that this process freed back to the system, where the
// allocator keeps it resident otherwise (after a large working set was let
// go, before the next one is built). Best effort; never fails.
void release_freed_memory() noexcept;

}  // namespace tessary::platform
