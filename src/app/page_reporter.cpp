#include "app/page_reporter.hpp"

#include <fmt/core.h>

#include "base/text_escape.hpp"
#include "core/logging.hpp"
#include "model/json_describe.hpp"

namespace tessary::app {

namespace {

void emit_twice(commands::AppHandle& app, std::string_view first, std::string_view second, std::string_view payload) {
  try {
    if (app.emit_to_main_window(first, payload) && !second.empty()) app.emit_to_main_window(second, payload);
    app.emit_all(first, payload);
    if (!second.empty()) app.emit_all(second, payload);
  } catch (...) {
    // A failed emission is dropped.
  }
}

}  // namespace

void PageReporter::progress(model::LauncherProgress progress) {
  core::log_line(fmt::format("emit progress stage={} percent={} detail={}", progress.stage, progress.percent,
                             json::debug_optional(progress.detail)));
  // A detail may hold a server's or the game's text: its control and
  // bidirectional formatting characters are escaped as the log escapes them.
  if (progress.detail && base::has_control_chars(*progress.detail)) {
    progress.detail = base::escape_controls(*progress.detail);
  }
  const std::string payload = model::serialize_launcher_progress(progress);
  services_.progress_slot->replace(std::move(progress));
  emit_twice(app_, "launcher://progress", "launcher-progress", payload);
}

void PageReporter::game_state(bool running) {
  services_.game_running->store(running, std::memory_order_release);
  emit_twice(app_, "minecraft://state", "", running ? "true" : "false");
}

}  // namespace tessary::app
