#include "base/text_escape.hpp"

#include <fmt/core.h>

#include "base/byte_scan.hpp"

namespace tessary::base {

namespace {

bool is_c0_or_del(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Where a closer look is needed: a C0 control, DEL, 0xC2 (which may begin a
// C1 control), 0xD8 (U+061C) or 0xE2 (the other bidirectional formatting
// characters).
bool may_stop(unsigned char c) { return is_c0_or_del(c) || c == 0xC2 || c == 0xD8 || c == 0xE2; }

std::size_t next_candidate(std::string_view text, std::size_t from) {
  using namespace byte_scan;
  return find_stop(
      text, from,
      [](std::uint64_t w) {
        return bytes_below(w, 0x20) | bytes_equal(w, 0x7f) | bytes_equal(w, 0xC2) | bytes_equal(w, 0xD8) |
               bytes_equal(w, 0xE2);
      },
      may_stop);
}

unsigned char byte_at(std::string_view text, std::size_t i) {
  return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
}

// The code of the character to escape that begins at `i`, and its length in
// bytes; a length of 0 when none begins there.
struct Escaped {
  unsigned code = 0;
  std::size_t length = 0;
};

Escaped escaped_at(std::string_view text, std::size_t i) {
  const unsigned char c = byte_at(text, i);
  if (is_c0_or_del(c)) return {c, 1};
  const unsigned char second = byte_at(text, i + 1);
  // A C1 control: 0xC2 0x80..0x9F.
  if (c == 0xC2 && second >= 0x80 && second <= 0x9F) return {second, 2};
  // U+061C ARABIC LETTER MARK.
  if (c == 0xD8 && second == 0x9C) return {0x061C, 2};
  if (c != 0xE2) return {};
  const unsigned char third = byte_at(text, i + 2);
  // U+200E, U+200F and U+202A..U+202E: 0xE2 0x80 0x8E..0x8F, 0xAA..0xAE.
  if (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) {
    return {0x2000u + (third & 0x3Fu), 3};
  }
  // U+2066..U+2069: 0xE2 0x81 0xA6..0xA9.
  if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return {0x2040u + (third & 0x3Fu), 3};
  return {};
}

}  // namespace

bool has_control_chars(std::string_view text) {
  for (std::size_t i = next_candidate(text, 0); i < text.size(); i = next_candidate(text, i + 1)) {
    if (escaped_at(text, i).length != 0) return true;
  }
  return false;
}

void append_escaping_controls(std::string& out, std::string_view text) {
  std::size_t run = 0;
  std::size_t i = next_candidate(text, 0);
  while (i < text.size()) {
    const Escaped escaped = escaped_at(text, i);
    if (escaped.length == 0) {
      i = next_candidate(text, i + 1);
      continue;
    }
    out.append(text.data() + run, i - run);
    switch (escaped.code) {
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
        out += fmt::format("\\u{{{:x}}}", escaped.code);
    }
    run = i + escaped.length;
    i = next_candidate(text, run);
  }
  out.append(text.data() + run, text.size() - run);
}

void append_escaping_controls_and_quotes(std::string& out, std::string_view text) {
  using namespace byte_scan;
  const auto marks = [](std::uint64_t w) {
    return bytes_below(w, 0x20) | bytes_equal(w, 0x7f) | bytes_equal(w, 0xC2) | bytes_equal(w, 0xD8) |
           bytes_equal(w, 0xE2) | bytes_equal(w, '"') | bytes_equal(w, '\\');
  };
  const auto is_stop = [](unsigned char c) { return may_stop(c) || c == '"' || c == '\\'; };
  std::size_t run = 0;
  std::size_t i = find_stop(text, 0, marks, is_stop);
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' || c == '\\') {
      out.append(text.data() + run, i - run);
      out.push_back('\\');
      out.push_back(c);
      run = i + 1;
      i = find_stop(text, run, marks, is_stop);
      continue;
    }
    if (escaped_at(text, i).length == 0) {
      i = find_stop(text, i + 1, marks, is_stop);
      continue;
    }
    // The controls of the run up to the next quote or backslash.
    std::size_t end = i;
    while (end < text.size() && text[end] != '"' && text[end] != '\\') ++end;
    out.append(text.data() + run, i - run);
    append_escaping_controls(out, text.substr(i, end - i));
    run = end;
    i = find_stop(text, run, marks, is_stop);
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
