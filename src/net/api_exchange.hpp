#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "model/json_value.hpp"
#include "net/http_client.hpp"

// One exchange with a JSON web service (the network's web API, the GML
// backend): the request as every such call makes it, and the reply whose head
// arrived.
namespace tessary::net {

// The largest reply body read; a longer one fails its exchange as unreadable.
inline constexpr std::size_t kMaxApiReplyBytes = std::size_t{16} << 20;
// An exchange that receives nothing for this long gives up, so that no call
// without a time-out of its own can hang for good.
inline constexpr std::chrono::seconds kApiStallLimit{60};

// A request whose body is read into memory (at most kMaxApiReplyBytes) with
// the stall limit kApiStallLimit.
HttpRequest api_request(HttpMethod method, std::string url);
void add_accept_json(HttpRequest& request);
void add_bearer(HttpRequest& request, std::string_view token);

// A reply whose head arrived: its status, and its body or the failure of
// reading the body.
struct ApiReply {
  int status = 0;
  Result<std::string> body;

  bool is_success() const { return is_success_status(status); }
  // The body as one JSON document.
  Result<json::Value> json() const;
};

// Sends the request; `send_failed`, with the HTTP client's error as its cause,
// when no reply arrived.
Result<ApiReply> api_exchange(const HttpClient& client, const HttpRequest& request, std::string send_failed);

// A reply body for a log line: compact, members in byte order, secrets masked.
std::string logged_body(const json::Value& value);

// "true" or "false".
std::string_view yes_no(bool value);

}  // namespace tessary::net
