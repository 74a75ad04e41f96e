/*
 * Parses the URL first, then applies the https-or-loopback rule to the parsed parts. Both failures
 * name the secret's kind, not its value, along with the URL and the setting it came from.
 */
#include "net/secret_transport.hpp"

#include <fmt/core.h>

#include "net/url.hpp"

namespace tessary::net {

Status check_secret_transport(std::string_view url, std::string_view secret, std::string_view address) {
  auto parsed = parse_absolute_url(url);
  if (!parsed) {
    return fail(fmt::format("refusing to send the {} to {}: the {} cannot be read ({})", secret, url, address,
                            parsed.error().message()));
  }
  if (is_secure_or_loopback(*parsed)) return {};
  return fail(fmt::format("refusing to send the {} to {}: the {} must use https (plain http only to this machine)",
                          secret, url, address));
}

}  // namespace tessary::net
