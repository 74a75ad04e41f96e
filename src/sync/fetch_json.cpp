/*
 * Fetches a JSON document over HTTP and repeats failed attempts with growing pauses. Each attempt
 * judges the reply's status first and parses the body only of a 2xx reply. There are three
 * outcomes: a value, none for an optional document answered with 404, and an error. None counts as
 * a success, so it ends the retries just as a value does.
 */
#include "sync/fetch_json.hpp"

#include <fmt/core.h>

#include <thread>

#include "base/durations.hpp"
#include "core/logging.hpp"
#include "model/json_text_reader.hpp"
#include "net/http_status.hpp"

namespace tessary::sync {

namespace {

// Names the configured limit of one attempt, not the time that passed over all of them.
Error timed_out(const std::string& url, const FetchJsonSettings& settings) {
  return Error(
      fmt::format("manifest request timed out after {}s for {}", base::whole_seconds(settings.attempt_timeout), url));
}

// The reply once its status is known: none for an optional document that is
// not found, the error of any other status outside 2xx, or nothing to say
// (a 2xx reply, whose body decides).
std::optional<Result<std::optional<json::Value>>> judge_status(int status, const std::string& url, bool optional) {
  const std::string status_text = net::status_text(status);
  core::log_line_owned(fmt::format("manifest response status={} url={}", status_text, url));
  if (optional && status == 404) {
    core::log_line_owned(fmt::format("optional manifest not found url={}", url));
    // This is the inner none, a finished answer without a document. A bare std::nullopt would be
    // the outer one, which tells the caller to go on to the body.
    return Result<std::optional<json::Value>>(std::nullopt);
  }
  if (!net::is_success_status(status)) {
    return Result<std::optional<json::Value>>(
        std::unexpected(Error(fmt::format("request failed for {} with status {}", url, status_text))));
  }
  return std::nullopt;
}

void pause(std::chrono::milliseconds duration, const FetchJsonSettings& settings) {
  // The sleep's result is dropped: the next attempt hands the same cancel object to its request.
  if (settings.cancel != nullptr) {
    (void)settings.cancel->sleep_for(duration);
  } else {
    std::this_thread::sleep_for(duration);
  }
}

}  // namespace

Result<std::optional<json::Value>> fetch_json_once(const net::HttpClient& client, const std::string& url, bool optional,
                                                   const FetchJsonSettings& settings) {
  net::HttpRequest request;
  request.url = url;
  request.headers = {
      {"accept", "application/json"},
      {"cache-control", "no-store, no-cache, max-age=0, must-revalidate"},
      {"pragma", "no-cache"},
      {"expires", "0"},
  };
  request.timeout = settings.attempt_timeout;
  // The attempt's limit covers the connection too.
  request.connect_timeout = settings.attempt_timeout;
  request.cancel = settings.cancel;
  request.sink = net::MemorySink{settings.max_body_bytes};

  net::HttpResult result = client.send(request);
  if (!result) {
    net::HttpFailure& failure = result.error();
    // Status 0 stands for a failure before any reply head, so there is no status to judge.
    if (failure.status == 0) {
      if (failure.kind == net::HttpFailureKind::Timeout) return std::unexpected(timed_out(url, settings));
      return fail(fmt::format("request failed for {}", url), std::move(failure.error));
    }
    // The head arrived and the body failed: only a 2xx reply needs its body.
    if (auto judged = judge_status(failure.status, url, optional)) return std::move(*judged);
    // Reached only for a 2xx status. A 404 for an optional document has already returned none
    // above, even though its body broke off.
    if (failure.kind == net::HttpFailureKind::Timeout) return std::unexpected(timed_out(url, settings));
    return fail(fmt::format("failed to parse json from {}", url), std::move(failure.error));
  }
  if (auto judged = judge_status(result->status, url, optional)) return std::move(*judged);
  auto value = json::parse(result->body);
  if (!value) return fail(fmt::format("failed to parse json from {}", url), Error(value.error().text()));
  return std::optional<json::Value>(std::move(*value));
}

// Any error is retried, a status such as 403 or a parse failure included; only the last attempt's
// error is returned, the earlier ones being overwritten.
Result<std::optional<json::Value>> fetch_json(const net::HttpClient& client, const std::string& url, bool optional,
                                              const FetchJsonSettings& settings) {
  std::optional<Error> last_error;
  for (int attempt = 1; attempt <= settings.attempts; ++attempt) {
    core::log_line_owned(fmt::format("fetch_json attempt={}/{} url={}", attempt, settings.attempts, url));
    auto result = fetch_json_once(client, url, optional, settings);
    if (result) return result;
    last_error = std::move(result.error());
    // Asked before the pause, so neither the last attempt nor a cancelled fetch waits for nothing.
    if (attempt == settings.attempts || (settings.cancel != nullptr && settings.cancel->cancelled())) break;
    // The pause doubles each time: with a first pause of 500 ms and four attempts the waits are
    // 500, 1000 and 2000 ms.
    const auto wait = settings.first_pause * (1 << (attempt - 1));
    core::log_line_owned(fmt::format("fetch_json retrying after {}ms url={}", wait.count(), url));
    pause(wait, settings);
  }
  // With attempts at zero or below the loop body never runs, and there is no error to hand on.
  if (!last_error) return fail(fmt::format("request failed for {}: no attempt was made", url));
  return std::unexpected(std::move(*last_error));
}

Result<json::Value> fetch_json_required(const net::HttpClient& client, const std::string& url,
                                        const FetchJsonSettings& settings) {
  auto value = TRY(fetch_json(client, url, false, settings));
  // With optional off a 404 is already an error; this check keeps the dereference below from ever
  // meeting an empty value.
  if (!value) return fail(fmt::format("request failed for {}: empty optional response", url));
  return std::move(*value);
}

}  // namespace tessary::sync
