#pragma once

#include <cstdint>
#include <optional>

namespace tessary::platform {

// The machine's total physical memory in bytes, read afresh; none when the
// system does not tell.
std::optional<std::uint64_t> total_physical_memory();

// Sets the process's allocator up for the launcher's way of working: the
// blocks of an install's large lists (up to 32 MiB) come from the heap and
// stay there once freed, so that the next list reuses their pages instead of
// having fresh ones mapped, which the system fills page by page (costly on a
// virtual machine). release_freed_memory gives them back between phases.
// Called once at start-up; never fails.
void tune_memory_allocator() noexcept;

// Hands the memory that this process freed back to the system, where the
// allocator keeps it resident otherwise (after a large working set was let
// go, before the next one is built). Best effort; never fails.
void release_freed_memory() noexcept;

}  // namespace tessary::platform
