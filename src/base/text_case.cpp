/*
 * Lower-cases texts and compares them without regard to case. The Unicode functions decode UTF-8
 * and look characters up in a sorted table of runs, while the ASCII ones change single bytes.
 * Unicode lower-casing can change a text's length in bytes; the ASCII form cannot.
 */
#include "base/text_case.hpp"

#include <algorithm>

#include "base/lower_case_table.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_codepoint.hpp"

namespace tessary::base {

char32_t simple_lower_case(char32_t code_point) {
  if (code_point < 0x80) {
    return code_point >= 'A' && code_point <= 'Z' ? code_point - 'A' + 'a' : code_point;
  }
  const std::span<const LowerCaseRun> runs = lower_case_runs();
  // The first run that ends at or after the code point.
  const auto run = std::lower_bound(runs.begin(), runs.end(), code_point,
                                    [](const LowerCaseRun& r, char32_t cp) { return r.last < cp; });
  // Three ways to have no mapping: past the last run, in a gap before this run, or between its
  // steps. In a run from 0x100 with step 2, 0x102 moves and 0x101 stays.
  if (run == runs.end() || code_point < run->first || (code_point - run->first) % run->step != 0) return code_point;
  return static_cast<char32_t>(static_cast<std::int32_t>(code_point) + run->delta);
}

std::string to_lower_unicode(std::string_view text) {
  // ASCII, the common case (digests, words), in one pass; from the first
  // byte past ASCII on, character by character.
  std::string out(text.size(), '\0');
  std::size_t ascii = 0;
  for (; ascii < text.size(); ++ascii) {
    const auto c = static_cast<unsigned char>(text[ascii]);
    if (c >= 0x80) break;
    out[ascii] = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (ascii == text.size()) return out;
  // Drops the unused filler zeros, so that appending goes on right behind the ASCII part.
  out.resize(ascii);
  text.remove_prefix(ascii);
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      text.remove_prefix(1);
      continue;
    }
    const DecodedCodePoint decoded = decode_utf8(text);
    // A byte that does not decode is kept as it is, and decoding resumes at the next byte.
    if (decoded.length == 0) {
      out += static_cast<char>(c);
      text.remove_prefix(1);
      continue;
    }
    // U+0130 lower-cases to two code points, `i` and U+0307, which a single-character mapping
    // cannot give.
    if (decoded.code_point == 0x130) {
      out += "i\xCC\x87";
    } else {
      append_utf8(out, simple_lower_case(decoded.code_point));
    }
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string trim_lower_unicode(std::string_view text) { return to_lower_unicode(trim_unicode(text)); }

char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower_ascii(c);
  return out;
}

// Passing both ends makes texts of different lengths unequal and keeps the comparison inside the
// shorter one.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

}  // namespace tessary::base
