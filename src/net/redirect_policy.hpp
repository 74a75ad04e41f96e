#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::net {

// Which redirects the client follows. A redirect never goes from https to
// http, and a request that carries a body or credentials (an Authorization,
// Proxy-Authorization or Cookie header) never follows one to another origin
// (scheme, host and port), where its body or secrets would be sent again.
//
// The reasons given.
inline constexpr std::string_view kDowngradeRefused = "redirect from https to http refused";
inline constexpr std::string_view kOtherOriginRefused =
    "redirect to another origin refused: the request carries a body or credentials";
inline constexpr std::string_view kUnreadableRefused = "redirect to an address that cannot be read refused";

// The reason a redirect from `from` to `location` (absolute, or relative to
// `from`) is refused, or none when it may be followed. The location is read
// as curl reads it when it follows it (spaces allowed, other bytes
// percent-encoded); one that still cannot be read is refused, since no rule
// could be checked on it.
std::optional<std::string> refused_redirect(std::string_view from, std::string_view location, bool carries_secrets);

// A rule that a request may add (HttpRequest::http_redirects_stay_on_loopback):
// from a plain http URL, a redirect goes only to a loopback host, so that
// plain http spoken with this machine never goes on to another one.
inline constexpr std::string_view kOffLoopbackRefused =
    "redirect from plain http to a host that is not loopback refused";
std::optional<std::string> refused_off_loopback_redirect(std::string_view from, std::string_view location);

}  // namespace tessary::net
