#pragma once

#include <memory>

#include "commands/app_handle.hpp"
#include "commands/services.hpp"
#include "core/reporter.hpp"
#include "launch/game_host.hpp"

namespace tessary::commands {

// What a game start reaches through the application: the reporter, the
// presence worker of the services and the main window of the application
// handle. All three live as long as the process.
std::shared_ptr<launch::GameHost> make_launch_host(Services& services, AppHandle& app, core::Reporter& reporter);

}  // namespace tessary::commands
