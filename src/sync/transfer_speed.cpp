/*
 * Turns a byte count and a duration into one short rate text, keeping no state between calls.
 */
#include "sync/transfer_speed.hpp"

#include <fmt/compile.h>

#include <algorithm>

namespace tessary::sync {

std::optional<std::string> format_transfer_speed(std::uint64_t bytes, std::chrono::duration<double> elapsed) {
  if (bytes == 0) return std::nullopt;
  // The floor keeps the divisor above zero when no time was measured.
  const double seconds = std::max(elapsed.count(), 0.001);
  const double rate = static_cast<double>(bytes) / seconds;
  if (rate >= 1048576.0) return fmt::format(FMT_COMPILE("{:.1f} MB/s"), rate / 1048576.0);
  return fmt::format(FMT_COMPILE("{:.1f} KB/s"), rate / 1024.0);
}

}  // namespace tessary::sync
