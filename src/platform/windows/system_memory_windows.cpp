#include <windows.h>

#include "platform/system_memory.hpp"

namespace tessary::platform {

std::optional<std::uint64_t> total_physical_memory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof(status);
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return static_cast<std::uint64_t>(status.ullTotalPhys);
}

// The process heap reuses freed blocks on its own.
void tune_memory_allocator() noexcept {}

// The process heap gives back the pages of its freed blocks that it can.
void release_freed_memory() noexcept { HeapCompact(GetProcessHeap(), 0); }

}  // namespace tessary::platform
