/*
 * Runs start-up in a fixed order: environment files, the caller's hook, updater configuration,
 * settings, then the state. The environment files come first because configuration is read from
 * the environment, both here and inside new_app_state. The application context is built
 * separately, on its own thread.
 */
#include "startup.hpp"

#include "config_store.hpp"
#include "fatal.hpp"
#include "platform/thread.hpp"

namespace tessary {

model::LauncherSettings startup_settings() {
  auto stored = read_json_file<model::LauncherSettings>("settings.json");
  // The read must succeed and must also have yielded a record; otherwise the defaults apply.
  if (stored && *stored) return std::move(**stored);
  return model::default_launcher_settings();
}

StartupState start_up(const std::function<void()>& after_env_files) {
  load_env_files();
  if (after_env_files) after_env_files();
  StartupState out;
  out.updater_service_config = updater_config_from_env();
  model::LauncherSettings settings = startup_settings();
  out.state = new_app_state(std::move(settings));
  return out;
}

AppContext build_app_context_on_thread(EmbeddedAssetTable assets) {
  std::optional<AppContext> context;
  // Capturing by reference works because the call waits for the thread. An exception leaving this
  // noexcept lambda would terminate the process, so it is caught inside and an empty context
  // reports the failure.
  auto ran = platform::run_on_thread_and_wait(CONTEXT_THREAD_STACK_BYTES, "app-context", [&]() noexcept {
    try {
      if (auto built = build_app_context(std::move(assets))) context = std::move(*built);
    } catch (...) {
      // Counts as a failure of the context; reported below.
    }
  });
  if (!ran) fatal_exit("unable to create thread with 8MiB stack: " + ran.error().message());
  if (!context) fatal_exit("the generated application context failed during its creation");
  return std::move(*context);
}

}  // namespace tessary
