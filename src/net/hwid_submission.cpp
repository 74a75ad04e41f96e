/*
 * Posts the hardware id with the access token as bearer token and logs both ends of the exchange.
 * A blank token, a blank URL or an empty id ends the call as a success before the address is
 * checked, so nothing is logged or sent.
 */
#include "net/hwid_submission.hpp"

#include <fmt/core.h>

#include "base/text_trim.hpp"
#include "core/hardware_id.hpp"
#include "core/logging.hpp"
#include "core/secret_mask.hpp"
#include "net/api_exchange.hpp"
#include "net/secret_transport.hpp"

namespace tessary::net {

Status submit_hwid(const HttpClient& client, std::string_view hwid_url, std::string_view access_token) {
  const std::string_view token = base::trim_unicode(access_token);
  if (token.empty() || base::trim_unicode(hwid_url).empty()) return {};
  const std::string hwid = core::compute_hwid();
  if (hwid.empty()) return {};
  TRY(check_secret_transport(hwid_url, "access token", "web API address"));
  const core::SecretTextScope secrets(token);
  core::log_line(fmt::format("[launcher.api] submit_hwid start url={} hwid={}", hwid_url, hwid));
  HttpRequest request = api_request(HttpMethod::Post, std::string(hwid_url));
  add_accept_json(request);
  add_bearer(request, token);
  request.set_json_body(json::Object{{"hwid", hwid}});
  request.timeout = std::chrono::seconds(kHwidSubmitTimeoutSecs);
  // Without a reply the function returns here, so the response line below is logged only when one
  // arrived, whatever its status.
  const ApiReply reply = TRY(api_exchange(client, request, "submit hwid request failed"));
  // A body that is not JSON is logged as null.
  core::log_line(fmt::format("[launcher.api] submit_hwid response status={} body={}", status_text(reply.status),
                             logged_body(reply.json().value_or(nullptr))));
  return {};
}

}  // namespace tessary::net
