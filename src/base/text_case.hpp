#pragma once

#include <string>
#include <string_view>

namespace tessary::base {

// Unicode lower-casing of UTF-8 text, for the texts that are compared without
// case (mode words, selection keys, user-rule items, platform words). Each
// code point takes its simple lower-case mapping (simple_lower_case); U+0130
// (capital I with dot above) becomes "i" and U+0307, as full lower-casing has
// it. Bytes that are not UTF-8 stay as they are. The same on every system.
std::string to_lower_unicode(std::string_view text);

// The simple lower-case mapping of a code point, or the code point itself:
// the launcher's own table (lower_case_table.hpp), made from glibc's C.UTF-8
// tables, so that a Windows build (whose C library has no such locale, and
// whose wide characters hold 16 bits) lower-cases as the Linux build does.
char32_t simple_lower_case(char32_t code_point);

// ASCII letters lower-cased, every other byte as it stands (URL schemes and
// hosts, protocol words).
char to_lower_ascii(char c);
std::string to_lower_ascii(std::string_view text);

// Whether the texts are equal with ASCII letters compared without case
// (header names, protocol words).
bool ascii_iequals(std::string_view a, std::string_view b);

// The trimmed (text_trim.hpp) text, lower-cased.
std::string trim_lower_unicode(std::string_view text);

}  // namespace tessary::base
