#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/cancel_token.hpp"
#include "base/error.hpp"
#include "model/json_value.hpp"
#include "net/http_client.hpp"

// The fetch of the remote JSON documents of an install: the assembly
// manifest, the game manifest and the game's version description. Every
// attempt is a fresh GET through the shared client that bypasses the caches
// on the way, within a time limit of its own; failures are tried again after
// a growing pause.
namespace tessary::sync {

struct FetchJsonSettings {
  int attempts = 3;
  // Covers the request, the answer and the whole body.
  std::chrono::milliseconds attempt_timeout = std::chrono::seconds(18);
  // The pause after failed attempt n is first_pause * 2^(n-1): 400 ms, 800 ms.
  std::chrono::milliseconds first_pause = std::chrono::milliseconds(400);
  // The largest body read; a longer one fails the attempt as unreadable.
  std::size_t max_body_bytes = std::size_t{64} << 20;
  // When set and cancelled, the pauses end early and a running request stops.
  const base::CancelToken* cancel = nullptr;
};

// One attempt: the document, none (only when `optional` is set and the server
// answered 404), or an error: "request failed for {url}" (with the transport
// error), "manifest request timed out after {}s for {}", "failed to parse json
// from {url}" (with the reading or parsing error) or "request failed for {}
// with status {}" (the status as "404 Not Found").
Result<std::optional<json::Value>> fetch_json_once(const net::HttpClient& client, const std::string& url, bool optional,
                                                   const FetchJsonSettings& settings = {});

// Up to `attempts` attempts ("fetch_json attempt={}/{} url={}" each); the
// first success is returned, else the last attempt's error. A 404 of an
// optional document is a success (none) and is not tried again.
Result<std::optional<json::Value>> fetch_json(const net::HttpClient& client, const std::string& url, bool optional,
                                              const FetchJsonSettings& settings = {});

// fetch_json of a document that must exist.
Result<json::Value> fetch_json_required(const net::HttpClient& client, const std::string& url,
                                        const FetchJsonSettings& settings = {});

}  // namespace tessary::sync
