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
  // Percent-encoded as written, dot segments resolved; "/" when the URL has none.
  std::string path;
};

// Parses an absolute URL (scheme and host required). The error is the
// parser's message, e.g. "Bad scheme" or "No host part in the URL".
Result<AbsoluteUrl> parse_absolute_url(std::string_view text);

// Whether a host names this machine's loopback interface: "localhost", an
// IPv4 address in 127.0.0.0/8 or the IPv6 address ::1 (bracketed or not).
bool is_loopback_host(std::string_view host);

// Whether a URL may carry what must not travel in clear text: https, or plain
// http to a loopback host (the tests' peers and the sample network).
bool is_secure_or_loopback(const AbsoluteUrl& url);

}  // namespace tessary::net
