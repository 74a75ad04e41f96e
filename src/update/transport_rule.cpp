/*
 * Parses the URL, then tests its transport; an unreadable URL and a refused one end in the same
 * error text.
 */
#include "update/transport_rule.hpp"

#include <fmt/core.h>

#include "net/url.hpp"

namespace tessary::update {

Status require_secure_transport(std::string_view url) {
  auto parsed = net::parse_absolute_url(url);
  if (!parsed || !net::is_secure_or_loopback(*parsed)) {
    return fail(fmt::format("insecure protocol: {} is not https", url));
  }
  return {};
}

}  // namespace tessary::update
