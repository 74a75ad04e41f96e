#include <malloc.h>
#include <sys/sysinfo.h>

#include "platform/system_memory.hpp"

namespace tessary::platform {

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

void release_freed_memory() noexcept {
  // From here on a block of 1 MiB or more is mapped on its own and given
  // back whole once freed, instead of being carved from the heap, which the
  // allocator otherwise starts to do after the first such block was freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Also the free pages between the allocations still held, in every arena.
  malloc_trim(0);
}

}  // namespace tessary::platform
