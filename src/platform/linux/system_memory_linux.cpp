#include <sys/sysinfo.h>

#include "platform/system_memory.hpp"

namespace tessary::platform {

std::optional<std::uint64_t> total_physical_memory() {
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.totalram) * info.mem_unit;
}

}  // namespace tessary::platform
