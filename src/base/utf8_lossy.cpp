#include "base/utf8_lossy.hpp"

#include <cstddef>

namespace tessary::base {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many continuation bytes a lead byte takes and the range allowed for the
// first of them (which rules out overlong forms, surrogates and values past
// U+10FFFF); zero continuation bytes marks a byte that cannot lead.
struct Lead {
  std::size_t continuation;
  unsigned char low;
  unsigned char high;
};

Lead lead_of(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
  if (c == 0xE0) return {2, 0xA0, 0xBF};
  if (c == 0xED) return {2, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {2, 0x80, 0xBF};
  if (c == 0xF0) return {3, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
  if (c == 0xF4) return {3, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const Lead lead = lead_of(c);
    std::size_t end = i + 1;
    std::size_t taken = 0;
    while (taken < lead.continuation && end < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[end]);
      const unsigned char low = taken == 0 ? lead.low : 0x80;
      const unsigned char high = taken == 0 ? lead.high : 0xBF;
      if (b < low || b > high) break;
      ++end;
      ++taken;
    }
    if (lead.continuation > 0 && taken == lead.continuation) {
      out.append(bytes.substr(i, end - i));
    } else {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

}  // namespace tessary::base
