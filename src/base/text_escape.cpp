#include "base/text_escape.hpp"

#include <fmt/format.h>

namespace tessary::base {

namespace {

bool is_c0_or_del(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Whether a C1 control character (0xC2 0x80..0x9F in UTF-8) begins at `i`.
bool c1_at(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]) == 0xC2 && i + 1 < text.size() &&
         static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
}

}  // namespace

bool has_control_chars(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_c0_or_del(static_cast<unsigned char>(text[i])) || c1_at(text, i)) return true;
  }
  return false;
}

void append_escaping_controls(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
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
        } else if (c1_at(text, i)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
}

std::string escape_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_escaping_controls(out, text);
  return out;
}

}  // namespace tessary::base
