#pragma once

#include <string>
#include <string_view>

namespace tessary::base {

// Control characters written so that they can neither end a line nor drive a
// terminal, nor turn the text that follows them around: the C0 controls, DEL,
// the C1 controls (U+0080 to U+009F) and the bidirectional formatting
// characters (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069)
// become \n, \r, \t, \0 or \u{..} with the code in lower-case hexadecimal;
// every other byte stays as it is.

bool has_control_chars(std::string_view text);
void append_escaping_controls(std::string& out, std::string_view text);
std::string escape_controls(std::string_view text);
// append_escaping_controls, and every '"' and '\\' written after a backslash
// ("\\\"", "\\\\"): the inside of a text as the log's debug form quotes it.
void append_escaping_controls_and_quotes(std::string& out, std::string_view text);

}  // namespace tessary::base
