#include "accounts/api.hpp"

#include <fmt/format.h>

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
#include "platform/clock.hpp"
#include "platform/service_slot.hpp"

namespace tessary::accounts {

namespace {

platform::ServiceSlot<WebApiLimits>& limits_slot() {
  static platform::ServiceSlot<WebApiLimits> slot(std::make_shared<const WebApiLimits>());
  return slot;
}

// A request within the limits in force; a call with a time-out of its own
// replaces `timeout`.
net::HttpRequest request_to(net::HttpMethod method, std::string url) {
  const auto limits = web_api_limits();
  net::HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.sink = net::MemorySink{kMaxReplyBytes};
  request.timeout = limits->total;
  request.stall_limit = limits->stall;
  return request;
}

void add_accept(net::HttpRequest& request) { request.headers.push_back({"Accept", "application/json"}); }

void add_bearer(net::HttpRequest& request, std::string_view token) {
  request.headers.push_back({"Authorization", fmt::format("Bearer {}", token)});
}

Result<json::Value> parse_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return fail(value.error().text());
  return std::move(*value);
}

// A reply whose head arrived: its status, and its body or the failure of
// reading the body.
struct Reply {
  int status = 0;
  Result<std::string> body;

  // The body as one JSON document.
  Result<json::Value> json() const { return parse_json(TRY(body)); }
};

// Sends the request; `send_failed`, with the HTTP client's error as its cause,
// when no reply arrived.
Result<Reply> exchange(const net::HttpClient& client, const net::HttpRequest& request, std::string send_failed) {
  net::HttpResult result = client.send(request);
  if (result) return Reply{result->status, std::move(result->body)};
  if (result.error().status == 0) return fail(std::move(send_failed), std::move(result.error().error));
  return Reply{result.error().status, std::unexpected(std::move(result.error().error))};
}

struct JsonReply {
  int status = 0;
  json::Value value;
};

// The reply's body as one JSON document whatever the status: `send_failed`
// when no reply arrived, `parse_failed` when its body cannot be read or parsed.
Result<JsonReply> exchange_for_json(const net::HttpClient& client, const net::HttpRequest& request, std::string send_failed,
                                    std::string_view parse_failed) {
  const Reply reply = TRY(exchange(client, request, std::move(send_failed)));
  auto value = reply.json();
  if (!value) return fail(std::string(parse_failed), std::move(value.error()));
  return JsonReply{reply.status, std::move(*value)};
}

// A reply body for a log line: compact, members in byte order, secrets masked.
std::string logged_body(const json::Value& value) { return json::to_compact(core::mask_secrets(value)); }

std::string yes_no(bool value) { return value ? "true" : "false"; }

bool is_success(int status) { return status >= 200 && status <= 299; }

// A body as an error text shows it: at most kMaxBodyInErrorBytes of it (cut
// at a character's start), and an ellipsis when it was cut.
std::string body_for_error(std::string_view body) {
  if (body.size() <= kMaxBodyInErrorBytes) return std::string(body);
  std::size_t cut = kMaxBodyInErrorBytes;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return std::string(body.substr(0, cut)) + "\u2026";
}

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
  add_accept(request);
  Reply reply = TRY(exchange(client, request, fmt::format("request failed for {}", url)));
  if (!reply.body) return fail("read response body failed", std::move(reply.body.error()));
  const std::string body = base::utf8_lossy(*reply.body);
  const std::string status = net::status_text(reply.status);
  if (base::trim_unicode(body).empty() && url.find("assemblies-manifest") != std::string::npos) {
    core::log_line(fmt::format("[launcher.api] get response status={} body=<empty>", status));
    return json::Value(json::Array{});
  }
  auto value = parse_json(body);
  if (!value) {
    core::log_line(fmt::format("[launcher.api] get response status={} body={}", status, core::mask_secrets_in_text(body)));
    return fail(fmt::format("json parse failed for {} body={}", url, body_for_error(body)), std::move(value.error()));
  }
  core::log_line(fmt::format("[launcher.api] get response status={} body={}", status, logged_body(*value)));
  if (!is_success(reply.status)) return fail(fmt::format("request failed with status {}", status));
  return std::move(*value);
}

Status submit_hwid(const net::HttpClient& client, const core::ApiEndpoints& endpoints, std::string_view access_token) {
  const std::string_view token = base::trim_unicode(access_token);
  if (token.empty() || base::trim_unicode(endpoints.hwid_url).empty()) return {};
  const std::string hwid = core::compute_hwid();
  core::log_line(fmt::format("[launcher.api] submit_hwid start url={} hwid={}", endpoints.hwid_url, hwid));
  net::HttpRequest request = request_to(net::HttpMethod::Post, endpoints.hwid_url);
  add_accept(request);
  add_bearer(request, token);
  request.set_json_body(json::Object{{"hwid", hwid}});
  request.timeout = std::chrono::seconds(kHwidSubmitTimeoutSecs);
  const Reply reply = TRY(exchange(client, request, "submit hwid request failed"));
  core::log_line(fmt::format("[launcher.api] submit_hwid response status={} body={}", net::status_text(reply.status),
                             logged_body(reply.json().value_or(nullptr))));
  return {};
}

Result<model::AuthSession> request_login(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                                         const model::AuthPayload& payload) {
  const std::string hwid = core::compute_hwid();
  const bool with_code = totp_supplied(payload);
  core::log_line(fmt::format("[launcher.api] login start url={} login={} hwid_present={} totp_present={}",
                             endpoints.login_url, payload.login, yes_no(!hwid.empty()), yes_no(with_code)));
  net::HttpRequest request = request_to(net::HttpMethod::Post, endpoints.login_url);
  add_accept(request);
  request.set_json_body(login_request_body(payload, hwid));
  const JsonReply reply =
      TRY(exchange_for_json(client, request, "login request failed", "login response parse failed"));
  core::log_line(fmt::format("[launcher.api] login response status={} body={}", net::status_text(reply.status),
                             logged_body(reply.value)));
  if (!is_success(reply.status)) {
    if (!with_code && is_totp_required(reply.value)) return fail("TOTP_REQUIRED");
    return fail(net::api_error_message(reply.value, "login failed"));
  }
  return session_from_login_reply(reply.value, payload.login, unix_now());
}

Result<model::UserProfile> fetch_current_user(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                                              std::string_view access_token) {
  core::log_line(fmt::format("[launcher.api] me start url={} token_present={}", endpoints.me_url,
                             yes_no(!base::trim_unicode(access_token).empty())));
  net::HttpRequest request = request_to(net::HttpMethod::Get, endpoints.me_url);
  add_accept(request);
  add_bearer(request, access_token);
  const JsonReply reply = TRY(exchange_for_json(client, request, "me request failed", "me parse failed"));
  core::log_line(fmt::format("[launcher.api] me response status={} body={}", net::status_text(reply.status),
                             logged_body(reply.value)));
  if (!is_success(reply.status)) return fail("failed to fetch current user");
  return user_profile_from_reply(reply.value);
}

Status request_register(const net::HttpClient& client, const core::ApiEndpoints& endpoints,
                        const model::RegisterPayload& payload) {
  net::HttpRequest request = request_to(net::HttpMethod::Post, endpoints.register_url);
  add_accept(request);
  request.set_json_body(register_request_body(payload));
  const Reply reply = TRY(exchange(client, request, "register request failed"));
  if (is_success(reply.status)) return {};
  return fail(net::api_error_message(reply.json().value_or(nullptr), "registration failed"));
}

Result<ServerStatus> fetch_server_status(const net::HttpClient& client, const std::string& status_url,
                                         std::string_view host, std::string_view port) {
  net::HttpRequest request = request_to(net::HttpMethod::Get, status_url);
  request.timeout = web_api_limits()->status_query;
  request.query = {{"host", std::string(host)}, {"port", std::string(port)}};
  const Reply reply = TRY(exchange(client, request, fmt::format("failed to request status for {}:{}", host, port)));
  if (!is_success(reply.status)) {
    return fail(fmt::format("request to server status endpoint failed with status {}", net::status_text(reply.status)));
  }
  auto value = reply.json();
  if (!value) return fail("failed to parse server status response", std::move(value.error()));
  return server_status_from_reply(*value);
}

}  // namespace tessary::accounts
