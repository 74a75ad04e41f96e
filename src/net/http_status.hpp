#pragma once

#include <string>
#include <string_view>

namespace tessary::net {

// The standard reason phrase of a status code (404 gives "Not Found"), or
// "<unknown status code>" for a code without one. The server's own phrase is
// never used.
std::string_view reason_phrase(int code);

// Whether the status is a success (200 to 299).
constexpr bool is_success_status(int code) { return code >= 200 && code <= 299; }

// The code, one space and its reason phrase: "404 Not Found".
std::string status_text(int code);

}  // namespace tessary::net
