/*
 * Builds progress reports and sends launcher events to the front end. Both emitters update the
 * shared AppState first, when the handle has one, and then hand a finished payload to a common
 * helper that does the sending.
 */
#include "services/progress.hpp"

#include <fmt/format.h>

#include "logging.hpp"
#include "model/json_describe.hpp"
#include "state.hpp"

namespace tessary {

model::LauncherProgress new_progress(std::string_view stage, std::uint8_t percent, std::string_view detail) {
  return new_progress_owned(stage, percent, std::string(detail));
}

model::LauncherProgress new_progress_owned(std::string_view stage, std::uint8_t percent, std::string detail) {
  return model::LauncherProgress{std::string(stage), percent, std::move(detail), std::nullopt};
}

std::string debug_optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + json::debug_quoted(*text) + ")" : "None";
}

namespace {

void emit_twice(AppHandle& app, std::string_view first, std::string_view second, std::string_view payload) {
  try {
    // The second name is tried on the main window only if the first call returned true, while the
    // broadcasts below do not depend on that result. One try covers all the calls, so a throw
    // skips those that remain.
    if (app.emit_to_main_window(first, payload) && !second.empty()) app.emit_to_main_window(second, payload);
    app.emit_all(first, payload);
    if (!second.empty()) app.emit_all(second, payload);
  } catch (...) {
    // A failed emission is dropped.
  }
}

}  // namespace

void emit_progress(AppHandle& app, model::LauncherProgress progress) {
  log_line(fmt::format("emit progress stage={} percent={} detail={}", progress.stage, progress.percent,
                       debug_optional_text(progress.detail)));
  const std::string payload = model::serialize_launcher_progress(progress);
  // Moves the report away, so the log line and the payload must be made before this.
  if (AppState* state = app.managed_state()) state->progress_slot->replace(std::move(progress));
  emit_twice(app, "launcher://progress", "launcher-progress", payload);
}

void emit_game_state(AppHandle& app, bool running) {
  if (AppState* state = app.managed_state()) state->game_running->store(running, std::memory_order_release);
  emit_twice(app, "minecraft://state", "", running ? "true" : "false");
}

}  // namespace tessary
