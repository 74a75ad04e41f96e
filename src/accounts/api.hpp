#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "accounts/server_status_cache.hpp"
#include "base/error.hpp"
#include "core/config.hpp"
#include "model/account_records.hpp"
#include "model/json_value.hpp"
#include "net/api_exchange.hpp"
#include "net/http_client.hpp"

// The client of the network's web API: the one place where the launcher talks
// to it. Every exchange goes through the shared HTTP client, makes one request
// (nothing is retried), reads the reply whole into memory (at most
// kMaxReplyBytes) and logs its lines with the prefix "[launcher.api] ", reply
// bodies masked (secret_mask.hpp). The client keeps no state of its own; its
// failures carry the HTTP client's or the JSON reader's error as their cause.
//
// `fetch_server_status` has a time-out of its own (as has the hardware id's
// submission, net/hwid_submission.hpp); every
// other exchange ends after WebApiLimits::total at the latest, and every one
// gives up when nothing arrives for WebApiLimits::stall, so that none can hang
// for good. Each runs on the pool thread of its command, so a slow web API
// holds up only that command.
namespace tessary::accounts {

// The lifetime of an access token whose sign-in reply gives none.
inline constexpr std::int64_t kDefaultTokenLifetimeSecs = 3600;
// The most of a reply body that an error text shows; the log keeps it whole.
inline constexpr std::size_t kMaxBodyInErrorBytes = 4096;
// The largest reply body read; a longer one fails its exchange as unreadable.
inline constexpr std::size_t kMaxReplyBytes = net::kMaxApiReplyBytes;

// How long web API exchanges may take.
struct WebApiLimits {
  // The whole exchange of a call without a time-out of its own.
  std::chrono::milliseconds total = std::chrono::seconds(120);
  // No data for this long ends any exchange.
  std::chrono::milliseconds stall = std::chrono::seconds(60);
  // The whole exchange of one server-status query: the live count is worth
  // less than a list that shows up.
  std::chrono::milliseconds status_query = std::chrono::seconds(10);
  // All the server-status queries of one assemblies list together, counted
  // from the first: a server not answered by then shows no online count.
  std::chrono::milliseconds status_queries = std::chrono::seconds(10);
};

// The limits in force: the ones above, unless a test replaced them.
std::shared_ptr<const WebApiLimits> web_api_limits();
// Replaces the limits in force; returns the previous ones. For tests.
std::shared_ptr<const WebApiLimits> replace_web_api_limits(std::shared_ptr<const WebApiLimits> limits);

// GET of a JSON document with the Accept header. A blank body from a URL that
// contains "assemblies-manifest" gives an empty array, whatever the status.
// Fails with "request failed for {url}", "read response body failed",
// "json parse failed for {url} body={body}" or "request failed with status
// {status text}" (the body is parsed before the status is looked at). The
// body in the parse failure's text is cut after kMaxBodyInErrorBytes, with an
// ellipsis; the response line of the log holds it whole, secrets masked.
Result<json::Value> api_get(const net::HttpClient& client, const std::string& url);

// Every call that carries a password or the access token first refuses an
// address that would carry it in clear text (net/secret_transport.hpp, the
// address named "web API address"), before anything is sent or logged.

// POSTs the sign-in object to `login_url` and builds the session from an
// accepted reply. Fails with "login request failed", "login response parse
// failed", "TOTP_REQUIRED" (refused, no code supplied, and the reply asks for
// a second factor), the refusal's own message or "login failed", or "missing
// access token".
Result<model::AuthSession> request_login(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                                         const model::AuthPayload& payload);

// GETs `me_url` with the access token (untrimmed) as bearer token. Fails with
// "me request failed", "me parse failed", "failed to fetch current user" or
// "invalid user profile payload".
Result<model::UserProfile> fetch_current_user(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                                              std::string_view access_token);

// POSTs the registration object to `register_url`; any 2xx status is success
// (its body is not read). Fails with "register request failed", or the
// refusal's own message, else "registration failed".
Status request_register(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                        const model::RegisterPayload& payload);

// GETs the status of one game server from `status_url` with the query pairs
// "host" and "port", no header of its own, within WebApiLimits::status_query
// for the whole exchange, or within `time_left` when that is shorter. Fails
// with "failed to request
// status for {host}:{port}", "request to server status endpoint failed with
// status {status text}" or "failed to parse server status response".
Result<ServerStatus> fetch_server_status(const net::HttpClient& client, const std::string& status_url,
                                         std::string_view host, std::string_view port,
                                         std::optional<std::chrono::milliseconds> time_left = std::nullopt);

}  // namespace tessary::accounts
