/*
 * Counts downloaded bytes and turns them into a percentage, with arithmetic that stops at the
 * largest value instead of wrapping round.
 */
#include "update/download_progress.hpp"

#include <algorithm>
#include <limits>

namespace tessary::update {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) { return b != 0 && a > kMax / b ? kMax : a * b; }

}  // namespace

std::uint8_t DownloadCounter::add_chunk(std::uint64_t chunk, std::optional<std::uint64_t> total) {
  downloaded_ = saturating_add(downloaded_, chunk);
  if (!total || *total == 0) return 0;
  // 256 of 512 bytes give 25600 / 512 = 50; all 512 give 100, reported as 99.
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(99, saturating_mul(downloaded_, 100) / *total));
}

}  // namespace tessary::update
