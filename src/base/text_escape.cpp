#include "base/text_escape.hpp"

#include <fmt/format.h>

#include "base/byte_scan.hpp"

namespace tessary::base {

namespace {

bool is_c0_or_del(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Where a closer look is needed: a C0 control, DEL, or 0xC2, which may begin
// a C1 control.
bool may_stop(unsigned char c) { return is_c0_or_del(c) || c == 0xC2; }

std::size_t next_candidate(std::string_view text, std::size_t from) {
  using namespace byte_scan;
  return find_stop(
      text, from, [](std::uint64_t w) { return bytes_below(w, 0x20) | bytes_equal(w, 0x7f) | bytes_equal(w, 0xC2); },
      may_stop);
}

// Whether a C1 control character (0xC2 0x80..0x9F in UTF-8) begins at `i`.
bool c1_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

bool has_control_chars(std::string_view text) {
  for (std::size_t i = next_candidate(text, 0); i < text.size(); i = next_candidate(text, i + 1)) {
    if (is_c0_or_del(static_cast<unsigned char>(text[i])) || c1_at(text, i)) return true;
  }
  return false;
}

void append_escaping_controls(std::string& out, std::string_view text) {
  std::size_t run = 0;
  std::size_t i = next_candidate(text, 0);
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!is_c0_or_del(c) && !c1_at(text, i)) {
      i = next_candidate(text, i + 1);
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (c) {
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (is_c0_or_del(c)) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          // A C1 control: its code is the second byte.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        }
    }
    run = i + 1;
    i = next_candidate(text, run);
  }
  out.append(text.data() + run, text.size() - run);
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaping_controls(out, text);
  return out;
}

}  // namespace tessary::base
