// tessary-launcher: the desktop launcher. It reads no command-line arguments.

#include <cstdlib>

#include "host/embedded_assets.hpp"
#include "core/fatal.hpp"
#include "host/automation.hpp"
#include "host/context_thread.hpp"
#include "host/host_app.hpp"
#include "host/startup_refusal.hpp"
#include "net/http_client.hpp"
#include "platform/process_io.hpp"
#include "app/startup.hpp"

int main() {
  using namespace tessary;
  platform::prepare_process_io();
  const bool automation = host::automation_requested();
  host::HostApp app;
  // The `.env` files, the update configuration, the stored settings, the
  // platform services (the updater's set up from that configuration) and the
  // state.
  app::StartupState startup = app::start_up(
      app.service_registry(), app,
      [automation] {
        if (!automation) host::keep_inspector_closed();
      },
      app::UpdaterMarks{TESSARY_BUNDLE_TYPE, std::nullopt});
  if (startup.refused) {
    host::show_startup_refusal(startup.refused->message());
    return 1;
  }
  // After start-up, whose look-ups (user names) may load libraries of their
  // own and would wait for the loader while libcurl loads. The program ends
  // with _Exit, which a thread still loading does not trouble.
  net::start_setting_up_http();
  if (auto managed = app.manage_state(std::move(startup.state)); !managed) core::fatal_exit(managed.error().message());
  app.after_first_page(std::move(startup.confirm_start));
  host::AppContext context = host::build_app_context_on_thread(host::embedded_asset_table());
  const int code = app.run(std::move(context), automation);
  // Task threads and the presence worker may still wait on the network or
  // their queue; nothing of theirs needs finishing, and every log line is
  // written when it is logged.
  std::_Exit(code);
}
