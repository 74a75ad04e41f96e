#pragma once

#include <string_view>

#include "base/error.hpp"

namespace tessary::net {

// The one rule for every request that carries a password or a token: it goes
// over https, or over plain http to this machine only (url.hpp,
// is_secure_or_loopback). An address the client cannot read as an absolute
// URL is refused too, since curl would guess "http://" for it.
//
// `secret` names what the request carries ("password", "access token") and
// `address` the setting the URL comes from ("GML sign-in address"). Fails,
// before anything is sent, with "refusing to send the {secret} to {url}: the
// {address} must use https (plain http only to this machine)", or for an
// unreadable URL "refusing to send the {secret} to {url}: the {address}
// cannot be read ({the parser's message})".
Status check_secret_transport(std::string_view url, std::string_view secret, std::string_view address);

}  // namespace tessary::net
