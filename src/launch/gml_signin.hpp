#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "core/reporter.hpp"
#include "model/account_records.hpp"
#include "model/json_value.hpp"
#include "net/http_client.hpp"

// The game launch's own sign-in at the GML backend, whose reply names the
// player's identity in the game.
namespace tessary::launch {

inline constexpr int kGmlSignInAttempts = 3;
// The wait before attempt n is n times this.
inline constexpr std::chrono::milliseconds kGmlRetryDelay{900};
inline constexpr std::chrono::seconds kGmlSignInTimeout{20};

// POSTs {"login", "password"} to the sign-in URL (Accept JSON, the hardware
// id as "X-HWID" when there is one, kGmlSignInTimeout) and gives the reply's
// JSON value when its status is 2xx. Fails with "gml signin request failed"
// (no reply), "invalid gml signin payload" (not JSON) or the reply's own
// message (api_error_message, fallback "gml signin failed"). The reply is
// logged with its secrets masked; the password never is.
Result<json::Value> gml_signin(const net::HttpClient& client, std::string_view url,
                               const model::GmlCredentials& credentials);

// Refuses a sign-in URL that would carry the password in clear text: one that
// is not https, unless its host is this machine's loopback, and one that
// cannot be read (net/secret_transport.hpp).
Status check_gml_signin_url(std::string_view url);

// Waits between attempts without holding anything else up.
using RetryWait = std::function<void(std::chrono::milliseconds)>;
void sleep_before_retry(std::chrono::milliseconds wait);

// Up to kGmlSignInAttempts sign-ins, each failure reported as progress
// (stage "auth", 8 %) and each retry announced (6 %) and logged, with a wait of
// n × kGmlRetryDelay before attempt n; success reports 14 % "gml signin ok".
// The last attempt's failure is the error, its text alone. A URL that
// check_gml_signin_url refuses fails at once, without an attempt.
Result<json::Value> gml_signin_with_attempts(const net::HttpClient& client, std::string_view url,
                                             const model::GmlCredentials& credentials, core::Reporter& reporter,
                                             const RetryWait& wait = sleep_before_retry);

}  // namespace tessary::launch
