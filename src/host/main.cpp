// tessary-launcher: the desktop launcher. It reads no command-line arguments.

#include <cstdlib>

#include "embedded_assets.hpp"
#include "fatal.hpp"
#include "host/automation.hpp"
#include "host/host_app.hpp"
#include "platform/process_io.hpp"
#include "startup.hpp"

int main() {
  using namespace tessary;
  platform::prepare_process_io();
  const bool automation = host::automation_requested();
  // The `.env` files, the update configuration, the stored settings and the
  // state. The update configuration's public key is the updater service's; it
  // is kept until the launcher ends.
  StartupState startup = start_up([automation] {
    if (!automation) host::keep_inspector_closed();
  });
  host::HostApp app;
  if (auto managed = app.manage_state(std::move(startup.state)); !managed) fatal_exit(managed.error().message());
  AppContext context = build_app_context_on_thread(embedded_asset_table());
  const int code = app.run(std::move(context), automation);
  // Task threads and the presence worker may still wait on the network or
  // their queue; nothing of theirs needs finishing, and every log line is
  // written when it is logged.
  std::_Exit(code);
}
