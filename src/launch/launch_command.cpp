/*
 * Chains the steps of a launch, each needing the result of an earlier one: the resolved
 * credentials feed the sign-in, and the sign-in's reply feeds the game start. The masking scope
 * opens once the password is known and lasts until the function returns, so later log lines that
 * may quote server text belong after it.
 */
#include "launch/launch_command.hpp"

#include <fmt/core.h>

#include "core/logging.hpp"
#include "core/secret_mask.hpp"
#include "launch/game_start.hpp"
#include "launch/launch_credentials.hpp"
#include "launch/launch_progress.hpp"
#include "model/json_describe.hpp"
#include "net/api_exchange.hpp"
#include "net/hwid_submission.hpp"

namespace tessary::launch {

Status launch_minecraft(const LaunchServices& services, const model::LaunchRequest& request) {
  core::log_line_owned(fmt::format("[launcher.command] launch_minecraft start profile={} session_login={}",
                                   request.profile.name, json::debug_optional(request.session.login)));
  auto credentials = resolve_launch_credentials(request);
  if (!credentials) return fail(credentials.error().message());
  // Every line of the launch, its failures' chains too, has the password and
  // the web API's token masked, wherever a server put them.
  const core::SecretTextScope secrets(std::vector<std::string>{credentials->password, request.session.access_token});
  core::log_line_owned(fmt::format("[launcher.command] resolved credentials login={} password_present={}",
                                   credentials->login, net::yes_no(!credentials->password.empty())));
  core::Reporter& reporter = services.host->reporter();
  reporter.progress(core::new_progress(launch_progress::kCheckingCredentials));

  // The result decides nothing beyond the log line: the sign-in follows either way.
  if (auto st = net::submit_hwid(services.http, services.endpoints.hwid_url, request.session.access_token); !st) {
    core::log_line_owned(fmt::format("[launcher.command] submit_hwid before gml failed: {}", st.error().chain()));
  }

  auto reply = gml_signin_with_attempts(services.http, services.endpoints.gml_signin_url, *credentials, reporter,
                                        services.wait_before_retry);
  if (!reply) return fail(reply.error().message());

  // The request is const and its login or password may be blank, with the real pair read from
  // gml_auth.json. The copy carries the pair that just signed in, so the game start does not see
  // the blank fields.
  model::LaunchRequest resolved = request;
  resolved.login = credentials->login;
  resolved.password = credentials->password;
  if (auto st = launch_game(*reply, GameStartServices{services.http, services.host, services.agent_jar}, resolved);
      !st) {
    core::log_line_owned(fmt::format("[launcher.command] launch_minecraft error: {}", st.error().chain()));
    return fail(st.error().message());
  }
  core::log_line("[launcher.command] launch_minecraft ok");
  return {};
}

}  // namespace tessary::launch
