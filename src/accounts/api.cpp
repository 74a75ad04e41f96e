/*
 * Runs the exchanges with the web API: builds a request under the limits in force, sends it, and
 * turns the reply into JSON, a record or an error text. Calls that carry a secret check the
 * address first, then open a secret scope, then send. Sign-in, current user and api_get parse the
 * body before they look at the status; registration and server status look at the status first.
 * The rules for reading and building bodies are in api_replies.cpp, and the limits sit in one
 * replaceable slot.
 */
#include "accounts/api.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>

#include "accounts/api_replies.hpp"
#include "accounts/server_status.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "core/hardware_id.hpp"
#include "core/logging.hpp"
#include "core/secret_mask.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"
#include "net/api_error_message.hpp"
#include "net/secret_transport.hpp"
#include "platform/clock.hpp"
#include "platform/service_slot.hpp"

namespace tessary::accounts {

namespace {

using net::add_accept_json;
using net::add_bearer;
using net::api_exchange;
using net::ApiReply;
using net::logged_body;
using net::yes_no;

constexpr std::string_view kWebApiAddress = "web API address";

// A function-local static is built at first use, and C++ makes that safe when several threads
// arrive together, so the default limits are there for the earliest caller.
platform::ServiceSlot<WebApiLimits>& limits_slot() {
  static platform::ServiceSlot<WebApiLimits> slot(std::make_shared<const WebApiLimits>());
  return slot;
}

// A request within the limits in force; a call with a time-out of its own
// replaces `timeout`.
net::HttpRequest request_to(net::HttpMethod method, std::string url) {
  // One snapshot serves both fields, so a replacement in between cannot mix two sets of limits.
  // The values are copied into the request, which later replacements therefore do not affect.
  const auto limits = web_api_limits();
  net::HttpRequest request = net::api_request(method, std::move(url));
  request.timeout = limits->total;
  request.stall_limit = limits->stall;
  return request;
}

Result<json::Value> parse_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(value.error().text());
  return std::move(*value);
}

// Keeps the status beside the parsed body, because the callers read a refusal's body too.
struct JsonReply {
  int status = 0;
  json::Value value;
};

// The reply's body as one JSON document whatever the status: `send_failed`
// when no reply arrived, `parse_failed` when its body cannot be read or parsed.
Result<JsonReply> exchange_for_json(const net::HttpClient& client, const net::HttpRequest& request,
                                    std::string send_failed, std::string_view parse_failed) {
  const ApiReply reply = TRY(api_exchange(client, request, std::move(send_failed)));
  auto value = reply.json();
  // The status is not looked at here, so a refusal with an unparsable body comes out as the parse
  // failure, with the reader's error as its cause.
  if (!value) return fail(std::string(parse_failed), std::move(value.error()));
  return JsonReply{reply.status, std::move(*value)};
}

// A body as an error text shows it: at most kMaxBodyInErrorBytes of it (cut
// at a character's start), and an ellipsis when it was cut.
std::string body_for_error(std::string_view body) {
  if (body.size() <= kMaxBodyInErrorBytes) return std::string(body);
  // body[cut] is the first byte left out. While it is a UTF-8 continuation byte (10xxxxxx) the cut
  // would split a character, so it moves back. A three-byte character at bytes 4095 to 4097 moves
  // the cut from 4096 to 4095, and the whole character is dropped.
  std::size_t cut = kMaxBodyInErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "\u2026";
}

// Whole seconds, fractions dropped, taken from the platform's clock service rather than straight
// from the system.
std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::clock()->wall_now().time_since_epoch()).count();
}

}  // namespace

std::shared_ptr<const WebApiLimits> web_api_limits() { return limits_slot().get(); }

std::shared_ptr<const WebApiLimits> replace_web_api_limits(std::shared_ptr<const WebApiLimits> limits) {
  return limits_slot().replace(std::move(limits));
}

Result<json::Value> api_get(const net::HttpClient& client, const std::string& url) {
  core::log_line(fmt::format("[launcher.api] get start url={}", url));
  net::HttpRequest request = request_to(net::HttpMethod::Get, url);
  add_accept_json(request);
  ApiReply reply = TRY(api_exchange(client, request, fmt::format("request failed for {}", url)));
  if (!reply.body) return fail("read response body failed", std::move(reply.body.error()));
  // Replaces invalid UTF-8 before the text is parsed, logged or quoted in an error, so these steps
  // work on the same valid text.
  const std::string body = base::utf8_lossy(*reply.body);
  const std::string status = net::status_text(reply.status);
  // Must come before the parse, which would reject a blank body. The empty array becomes an
  // assemblies list with no entries instead of a failure; a blank reply from another URL still
  // fails to parse.
  if (base::trim_unicode(body).empty() && url.find("assemblies-manifest") != std::string::npos) {
    core::log_line(fmt::format("[launcher.api] get response status={} body=<empty>", status));
    return json::Value(json::Array{});
  }
  auto value = parse_json(body);
  if (!value) {
    // There is no parsed value to mask here, so the secrets are masked in the raw text; the normal
    // path below logs the parsed value through logged_body.
    core::log_line(
        fmt::format("[launcher.api] get response status={} body={}", status, core::mask_secrets_in_text(body)));
    return fail(fmt::format("json parse failed for {} body={}", url, body_for_error(body)), std::move(value.error()));
  }
  core::log_line(fmt::format("[launcher.api] get response status={} body={}", status, logged_body(*value)));
  // Checked last, so an HTML error page with status 502 is reported as a JSON parse failure, and a
  // JSON refusal by its status.
  if (!reply.is_success()) return fail(fmt::format("request failed with status {}", status));
  return std::move(*value);
}

Result<model::AuthSession> request_login(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                                         const model::AuthPayload& payload) {
  TRY(net::check_secret_transport(endpoints.login_url, "password", kWebApiAddress));
  // Lives until the function returns, so the log lines for both the request and the reply fall
  // inside it.
  const core::SecretTextScope secrets(payload.password);
  const std::string hwid = core::compute_hwid();
  // Used for the log line and again after a refusal, where it decides whether asking for a code
  // makes sense.
  const bool with_code = totp_supplied(payload);
  core::log_line(fmt::format("[launcher.api] login start url={} login={} hwid_present={} totp_present={}",
                             endpoints.login_url, payload.login, yes_no(!hwid.empty()), yes_no(with_code)));
  net::HttpRequest request = request_to(net::HttpMethod::Post, endpoints.login_url);
  add_accept_json(request);
  request.set_json_body(login_request_body(payload, hwid));
  const JsonReply reply =
      TRY(exchange_for_json(client, request, "login request failed", "login response parse failed"));
  core::log_line(fmt::format("[launcher.api] login response status={} body={}", net::status_text(reply.status),
                             logged_body(reply.value)));
  if (!net::is_success_status(reply.status)) {
    // With a code already supplied, a refusal that mentions the second factor gives the reply's
    // own message, so a wrong code does not look like a missing one.
    if (!with_code && is_totp_required(reply.value)) return fail("TOTP_REQUIRED");
    return fail(net::api_error_message(reply.value, "login failed"));
  }
  // The clock is read after the reply arrived, so the token's lifetime counts from then and not
  // from the sending of the request.
  return session_from_login_reply(reply.value, payload.login, unix_now());
}

Result<model::UserProfile> fetch_current_user(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                                              std::string_view access_token) {
  TRY(net::check_secret_transport(endpoints.me_url, "access token", kWebApiAddress));
  const core::SecretTextScope secrets(access_token);
  // The trimming serves this yes or no alone; the token itself is not logged here and goes into
  // the header unchanged.
  core::log_line(fmt::format("[launcher.api] me start url={} token_present={}", endpoints.me_url,
                             yes_no(!base::trim_unicode(access_token).empty())));
  net::HttpRequest request = request_to(net::HttpMethod::Get, endpoints.me_url);
  add_accept_json(request);
  add_bearer(request, access_token);
  const JsonReply reply = TRY(exchange_for_json(client, request, "me request failed", "me parse failed"));
  core::log_line(fmt::format("[launcher.api] me response status={} body={}", net::status_text(reply.status),
                             logged_body(reply.value)));
  if (!net::is_success_status(reply.status)) return fail("failed to fetch current user");
  return user_profile_from_reply(reply.value);
}

Status request_register(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                        const model::RegisterPayload& payload) {
  TRY(net::check_secret_transport(endpoints.register_url, "password", kWebApiAddress));
  // Both texts are covered because the confirmation may differ from the password, and both are
  // sent.
  const core::SecretTextScope secrets(std::vector<std::string>{payload.password, payload.confirm_password});
  net::HttpRequest request = request_to(net::HttpMethod::Post, endpoints.register_url);
  add_accept_json(request);
  request.set_json_body(register_request_body(payload));
  const ApiReply reply = TRY(api_exchange(client, request, "register request failed"));
  if (reply.is_success()) return {};
  // A body that cannot be read as JSON becomes null, so the refusal falls back to the fixed text
  // instead of reporting a parse error.
  return fail(net::api_error_message(reply.json().value_or(nullptr), "registration failed"));
}

Result<ServerStatus> fetch_server_status(const net::HttpClient& client, const std::string& status_url,
                                         std::string_view host, std::string_view port,
                                         std::optional<std::chrono::milliseconds> time_left) {
  net::HttpRequest request = request_to(net::HttpMethod::Get, status_url);
  // Replaces the general total set by request_to; the stall limit stays. With a 10 s query limit
  // and 3 s left the query gets 3 s; with no time_left the maximum value lets the query limit win.
  request.timeout = std::min(web_api_limits()->status_query, time_left.value_or(std::chrono::milliseconds::max()));
  request.query = {{"host", std::string(host)}, {"port", std::string(port)}};
  const ApiReply reply =
      TRY(api_exchange(client, request, fmt::format("failed to request status for {}:{}", host, port)));
  // Looked at before the body, so an error page is reported by its status and not as a parse
  // failure.
  if (!reply.is_success()) {
    return fail(fmt::format("request to server status endpoint failed with status {}", net::status_text(reply.status)));
  }
  auto value = reply.json();
  if (!value) return fail("failed to parse server status response", std::move(value.error()));
  return server_status_from_reply(*value);
}

}  // namespace tessary::accounts
