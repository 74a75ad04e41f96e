#include <malloc.h>
#include <sys/sysinfo.h>

#include "platform/system_memory.hpp"

namespace tessary::platform {

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

void tune_memory_allocator() noexcept {
  // Fixed, so that the allocator does not move them as blocks come and go.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

void release_freed_memory() noexcept {
  // The free pages at the heap's top and those between the allocations still
  // held, in every arena.
  malloc_trim(0);
}

}  // namespace tessary::platform
