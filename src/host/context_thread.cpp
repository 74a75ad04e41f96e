/*
 * Runs the context's construction on a dedicated thread and ends the process when it fails, so the
 * caller gets a complete context without handling errors.
 */
#include "host/context_thread.hpp"

#include <optional>

#include "core/fatal.hpp"
#include "platform/thread.hpp"

namespace tessary::host {

AppContext build_app_context_on_thread(EmbeddedAssetTable assets) {
  std::optional<AppContext> context;
  // Capturing by reference works because this call waits for the thread to finish.
  auto ran = platform::run_on_thread_and_wait(CONTEXT_THREAD_STACK_BYTES, "app-context", [&]() noexcept {
    try {
      if (auto built = build_app_context(std::move(assets))) context = std::move(*built);
    } catch (...) {
      // Counts as a failure of the context; reported below.
    }
  });
  if (!ran) core::fatal_exit("unable to create thread with 8MiB stack: " + ran.error().message());
  if (!context) core::fatal_exit("the generated application context failed during its creation");
  return std::move(*context);
}

}  // namespace tessary::host
