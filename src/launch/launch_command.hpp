#pragma once

#include <memory>

#include "base/error.hpp"
#include "core/config.hpp"
#include "launch/agent_jar_source.hpp"
#include "launch/game_host.hpp"
#include "launch/gml_signin.hpp"
#include "model/launch_records.hpp"
#include "net/http_client.hpp"

namespace tessary::launch {

struct LaunchServices {
  const net::HttpClient& http;
  const core::ApiEndpoints& endpoints;
  std::shared_ptr<GameHost> host;
  RetryWait wait_before_retry = sleep_before_retry;
  // Used once the sign-in succeeded and the game start reaches the agent.
  AgentJarSource agent_jar = {};
};

// The whole launch of `launch_minecraft`: the credentials (the request's, else
// gml_auth.json), the hardware id's submission (a failure only logged), the
// GML sign-in with its attempts, then the game start. Succeeds once the game
// process has started; the error's own text is what the page is told, and a
// failed game start logs its whole cause chain.
Status launch_minecraft(const LaunchServices& services, const model::LaunchRequest& request);

}  // namespace tessary::launch
