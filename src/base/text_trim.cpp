/*
 * Measures and cuts white space in UTF-8 text without copying it: the results are views into the
 * caller's buffer, which must outlive them. Trimming and splitting rest on one probe that measures
 * a single white space character at an edge of the text, and they move on by the length it returns
 * until it returns 0. trim_chars compares single bytes and does not use the probe.
 */
#include "base/text_trim.hpp"

#include <array>

namespace tessary::base {

namespace {

// The multi-byte white space characters in UTF-8.
constexpr std::array<std::string_view, 19> kWideSpaces = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The length of the white space character at the start (or end) of `text`, or 0.
std::size_t space_at(std::string_view text, bool at_end) {
  if (text.empty()) return 0;
  const char edge = at_end ? text.back() : text.front();
  if (is_ascii_space(edge)) return 1;
  // Every wide space begins and ends with a byte above 0x7F.
  if (static_cast<unsigned char>(edge) < 0x80) return 0;
  // The whole sequence has to match, since the edge byte alone proves nothing: 0xA0 ends U+00A0
  // (C2 A0) but also U+00E0 (C3 A0), which is a letter and must stay.
  auto matches = [&](std::string_view space) { return at_end ? text.ends_with(space) : text.starts_with(space); };
  for (auto space : kWideSpaces) {
    if (matches(space)) return space.size();
  }
  return 0;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) {
  while (std::size_t n = space_at(text, false)) text.remove_prefix(n);
  while (std::size_t n = space_at(text, true)) text.remove_suffix(n);
  return text;
}

std::string_view trim_chars(std::string_view text, std::string_view chars) {
  const std::size_t first = text.find_first_not_of(chars);
  // Text that is empty or made up of chars alone ends here; past this point last is at least
  // first, so the length cannot wrap.
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(chars);
  return text.substr(first, last - first + 1);
}

std::vector<std::string_view> split_unicode_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = space_at(text.substr(i), false);
    if (n == 0) {
      // One byte is enough even inside a longer character: each wide space begins with a lead
      // byte, so in valid UTF-8 none can match at a continuation byte.
      ++i;
      continue;
    }
    // At a leading space, or the second of two in a row, i equals start and nothing is added: " a
    // b" gives "a" and "b".
    if (i > start) pieces.push_back(text.substr(start, i - start));
    i += n;
    start = i;
  }
  if (i > start) pieces.push_back(text.substr(start, i - start));
  return pieces;
}

}  // namespace tessary::base
