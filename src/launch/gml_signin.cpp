/*
 * Signs the player in at the GML backend over HTTP and repeats a failed sign-in up to a fixed
 * number of attempts. gml_signin_with_attempts checks the URL first and then calls gml_signin once
 * per attempt; that call sends the request and turns a missing reply, a body that is not JSON and
 * a status outside 2xx into errors. The loop carries the error text on into the progress reports,
 * the log and the final failure. gml_signin does not look at the URL's transport itself, so a
 * direct caller has to run check_gml_signin_url before it.
 */
#include "launch/gml_signin.hpp"

#include <fmt/core.h>

#include <optional>
#include <string>
#include <thread>

#include "core/hardware_id.hpp"
#include "core/logging.hpp"
#include "core/secret_mask.hpp"
#include "launch/launch_progress.hpp"
#include "model/json_text_reader.hpp"
#include "net/api_error_message.hpp"
#include "net/api_exchange.hpp"
#include "net/secret_transport.hpp"

namespace tessary::launch {

Status check_gml_signin_url(std::string_view url) {
  return net::check_secret_transport(url, "password", "GML sign-in address");
}

Result<json::Value> gml_signin(const net::HttpClient& client, std::string_view url,
                               const model::GmlCredentials& credentials) {
  // Set up before the first log line and kept to the end of the function, so the login and the
  // reply body are both logged while the password is registered for masking.
  const core::SecretTextScope secrets(credentials.password);
  const std::string hwid = core::compute_hwid();
  core::log_line(fmt::format("[launcher.api] gml signin request start url={} login={} hwid_present={}", url,
                             credentials.login, net::yes_no(!hwid.empty())));
  net::HttpRequest request = net::api_request(net::HttpMethod::Post, std::string(url));
  net::add_accept_json(request);
  if (!hwid.empty()) request.headers.push_back({"X-HWID", hwid});
  request.set_json_body(json::Object{{"login", credentials.login}, {"password", credentials.password}});
  request.timeout = kGmlSignInTimeout;
  const net::ApiReply reply = TRY(net::api_exchange(client, request, "gml signin request failed"));
  // The body is parsed before the status is tested, because an error reply's message is read from
  // the same JSON. A 500 with an HTML page therefore gives "invalid gml signin payload", not the
  // status fallback.
  auto body = reply.json();
  if (!body) return fail("invalid gml signin payload", std::move(body.error()));
  core::log_line(fmt::format("[launcher.api] gml signin response status={} body={}", net::status_text(reply.status),
                             net::logged_body(*body)));
  if (!reply.is_success()) return fail(net::api_error_message(*body, "gml signin failed"));
  return std::move(*body);
}

void sleep_before_retry(std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }

Result<json::Value> gml_signin_with_attempts(const net::HttpClient& client, std::string_view url,
                                             const model::GmlCredentials& credentials, core::Reporter& reporter,
                                             const RetryWait& wait) {
  using launch_progress::kSignedIn, launch_progress::kSignInFailed, launch_progress::kSignInRetry;
  TRY(check_gml_signin_url(url));
  // The reasons of failed attempts are logged and reported: a server that
  // echoes the password has it masked there too.
  const core::SecretTextScope secrets(credentials.password);
  std::optional<std::string> last_error;
  for (int attempt = 1; attempt <= kGmlSignInAttempts; ++attempt) {
    if (attempt >= 2) {
      const std::string reason = last_error.value_or("");
      reporter.progress(
          core::new_progress(kSignInRetry, fmt::format(kSignInRetry.detail, attempt, kGmlSignInAttempts, reason)));
      core::log_line(fmt::format("[launcher.command] gml signin retry attempt={}/{} reason={}", attempt,
                                 kGmlSignInAttempts, reason));
      // Here attempt is already the number of the coming try: 2 × 900 = 1800 ms before the second,
      // 2700 ms before the third.
      wait(kGmlRetryDelay * attempt);
    }
    auto reply = gml_signin(client, url, credentials);
    if (reply) {
      reporter.progress(core::new_progress(kSignedIn));
      return std::move(*reply);
    }
    last_error = reply.error().message();
    // The last failure skips the progress report below and reaches the caller as the returned
    // error.
    if (attempt == kGmlSignInAttempts) break;
    reporter.progress(
        core::new_progress(kSignInFailed, fmt::format(kSignInFailed.detail, attempt, kGmlSignInAttempts, *last_error)));
  }
  return fail(last_error.value_or("gml signin failed"));
}

}  // namespace tessary::launch
