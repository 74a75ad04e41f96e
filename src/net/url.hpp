#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::net {

// An absolute URL as the HTTP client reads it.
struct AbsoluteUrl {
  // The URL in its normalised form.
  std::string text;
  // Lower case: "https", "http", ...
  std::string scheme;
  std::string host;
};

// Parses an absolute URL (scheme and host required). The error is the
// parser's message, e.g. "Bad scheme" or "No host part in the URL".
Result<AbsoluteUrl> parse_absolute_url(std::string_view text);

}  // namespace tessary::net
