/*
 * Builds requests for JSON services, sends them and turns the outcome into a reply or an error.
 * Callers start from api_request, add headers, pass the request to api_exchange and then read the
 * status or parse the body.
 */
#include "net/api_exchange.hpp"

#include <fmt/core.h>

#include "core/secret_mask.hpp"
#include "model/json_text_reader.hpp"
#include "model/json_writer.hpp"

namespace tessary::net {

HttpRequest api_request(HttpMethod method, std::string url) {
  HttpRequest request;
  request.method = method;
  request.url = std::move(url);
  request.sink = MemorySink{kMaxApiReplyBytes};
  request.stall_limit = kApiStallLimit;
  return request;
}

// Appends without looking for an existing header, so a second call adds a second one.
void add_accept_json(HttpRequest& request) { request.headers.push_back({"Accept", "application/json"}); }

void add_bearer(HttpRequest& request, std::string_view token) {
  request.headers.push_back({"Authorization", fmt::format("Bearer {}", token)});
}

Result<json::Value> ApiReply::json() const {
  // A body that could not be read returns its own error here, before any parsing.
  auto value = json::parse(TRY(body));
  if (!value) return fail(value.error().text());
  return std::move(*value);
}

Result<ApiReply> api_exchange(const HttpClient& client, const HttpRequest& request, std::string send_failed) {
  HttpResult result = client.send(request);
  if (result) return ApiReply{result->status, std::move(result->body)};
  // Status 0 means no final reply head arrived. With a status, say 502 and a broken body, the
  // caller still gets an ApiReply, whose body holds the error.
  if (result.error().status == 0) return fail(std::move(send_failed), std::move(result.error().error));
  return ApiReply{result.error().status, std::unexpected(std::move(result.error().error))};
}

std::string logged_body(const json::Value& value) { return json::to_compact(core::mask_secrets(value)); }

std::string_view yes_no(bool value) { return value ? "true" : "false"; }

}  // namespace tessary::net
