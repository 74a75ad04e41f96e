#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::base {

// Standard base64 (RFC 4648, "+/" and "=" padding).
std::string base64_encode(std::string_view bytes);
// The bytes of a padded standard base64 text; none for any other character,
// a wrong length or bits left over in the last group.
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace tessary::base
