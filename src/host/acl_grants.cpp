#include "host/acl.hpp"
#include "host/app_origin.hpp"

namespace tessary::host {

namespace {

constexpr const char* kMainWindow = "main";

// The launcher's own events that the main window follows: the progress under
// both its names, the native log lines and the game's running state.
std::vector<std::string> launcher_events() {
  return {"launcher://progress", "launcher-progress", "launcher://log", "minecraft://state"};
}

}  // namespace

AclGrants app_grants() {
  const AclGrant main_window{{kMainWindow}, {kMainWindow}, {std::string(kAppOrigin)}};
  AclGrants grants;
  for (const char* operation : {"plugin:event|listen", "plugin:event|unlisten"}) {
    grants.allowed_commands[operation] = {main_window};
    grants.command_scopes[operation] = AclScope{"event", launcher_events()};
  }
  // The community buttons and the news card: web addresses only.
  grants.allowed_commands["plugin:shell|open"] = {main_window};
  grants.command_scopes["plugin:shell|open"] = AclScope{"path", {"http://*", "https://*"}};
  return grants;
}

}  // namespace tessary::host
