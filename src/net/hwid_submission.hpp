#pragma once

#include <string_view>

#include "base/error.hpp"
#include "net/http_client.hpp"

namespace tessary::net {

inline constexpr int kHwidSubmitTimeoutSecs = 8;

// Sends {"hwid": core::compute_hwid()} with the trimmed access token as bearer
// token to `hwid_url`, within kHwidSubmitTimeoutSecs for the whole exchange,
// and logs the start and the reply ("[launcher.api] submit_hwid …", the body
// masked). Nothing is sent, and success returned, when the token or the URL is
// blank. The reply's status is not checked. Fails with the refusal of
// secret_transport.hpp (nothing sent) or "submit hwid request failed" (no
// reply arrived); callers log the failure and go on. The
// sign-in and the game launch both submit it.
Status submit_hwid(const HttpClient& client, std::string_view hwid_url, std::string_view access_token);

}  // namespace tessary::net
