#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::base {

// One decoded code point and the number of bytes it took.
struct DecodedCodePoint {
  char32_t code_point = 0;
  // 0 when the bytes at the start are not one well-formed UTF-8 sequence
  // (also for empty text).
  std::size_t length = 0;
};

// Decodes the well-formed UTF-8 sequence at the start of `text`: no overlong
// form, no surrogate, nothing past U+10FFFF.
DecodedCodePoint decode_utf8(std::string_view text);

// Whether the whole text is well-formed UTF-8 (the empty text is).
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of a code point (U+10FFFF at most).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace tessary::base
