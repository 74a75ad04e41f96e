#pragma once

#include <string_view>
#include <vector>

namespace tessary::base {

// Removes leading and trailing Unicode white space (the White_Space property:
// tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000) from UTF-8 text.
std::string_view trim_unicode(std::string_view text);

// Removes the leading and trailing bytes that are among `chars` (for protocol
// texts whose own grammar names the blanks, such as " \t").
std::string_view trim_chars(std::string_view text, std::string_view chars);

// The pieces of UTF-8 text between runs of that white space, in order; no
// piece is empty.
std::vector<std::string_view> split_unicode_whitespace(std::string_view text);

}  // namespace tessary::base
