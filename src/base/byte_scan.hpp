#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Eight bytes at a time: finding the first byte of a text that needs a
// closer look (a quote, a control character...) without a branch per byte.
namespace tessary::base::byte_scan {

static_assert(std::endian::native == std::endian::little, "the first byte of a word is its lowest");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

inline std::uint64_t load_word(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The marks below set the high bit of bytes that match. Only the lowest mark
// is exact (a borrow may mark a byte above it), so only the lowest is used;
// a word without a match has no mark at all.

// Bytes below `n` (n at most 0x80).
inline std::uint64_t bytes_below(std::uint64_t w, unsigned char n) { return (w - kOnes * n) & ~w & kHighs; }

// Bytes equal to `byte`.
inline std::uint64_t bytes_equal(std::uint64_t w, unsigned char byte) {
  const std::uint64_t x = w ^ (kOnes * byte);
  return (x - kOnes) & ~x & kHighs;
}

// The index in its word of the byte of the lowest mark (`marks` not 0).
inline std::size_t first_marked(std::uint64_t marks) { return static_cast<std::size_t>(std::countr_zero(marks)) / 8; }

// The index of the first byte at or after `from` that `marks` marks in its
// word and `is_stop` accepts on its own, or the text's size.
template <class Marks, class IsStop>
std::size_t find_stop(std::string_view text, std::size_t from, Marks marks, IsStop is_stop) {
  const char* const p = text.data();
  const std::size_t n = text.size();
  std::size_t i = from;
  while (n - i >= 8) {
    const std::uint64_t m = marks(load_word(p + i));
    if (m != 0) return i + first_marked(m);
    i += 8;
  }
  while (i < n && !is_stop(static_cast<unsigned char>(p[i]))) ++i;
  return i;
}

}  // namespace tessary::base::byte_scan
