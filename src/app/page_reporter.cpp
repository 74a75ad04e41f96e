#include "app/page_reporter.hpp"

#include <fmt/compile.h>

#include <iterator>

#include "base/text_escape.hpp"
#include "core/logging.hpp"
#include "model/json_describe.hpp"

namespace tessary::app {

namespace {

// Past this the reused payload buffer is let go after its report.
constexpr std::size_t kKeptPayloadBytes = std::size_t{16} << 10;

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
  core::log_written([&progress](std::string& out) {
    fmt::format_to(std::back_inserter(out), FMT_COMPILE("emit progress stage={} percent={} detail="), progress.stage,
                   progress.percent);
    json::append_debug_optional(out, progress.detail);
  });
  // A detail may hold a server's or the game's text: its control and
  // bidirectional formatting characters are escaped as the log escapes them.
  if (progress.detail && base::has_control_chars(*progress.detail)) {
    progress.detail = base::escape_controls(*progress.detail);
  }
  // The payload is written into the buffer that the reports share (a run of
  // them comes from one thread); a report that finds it in use writes its own.
  std::unique_lock shared(payload_mutex_, std::try_to_lock);
  std::string own;
  std::string& payload = shared ? payload_ : own;
  payload.clear();
  model::append_launcher_progress(payload, progress);
  services_.progress_slot->replace(std::move(progress));
  emit_twice(app_, "launcher://progress", "launcher-progress", payload);
  if (payload.capacity() > kKeptPayloadBytes) payload = std::string();
}

void PageReporter::game_state(bool running) {
  services_.game_running->store(running, std::memory_order_release);
  emit_twice(app_, "minecraft://state", "", running ? "true" : "false");
}

}  // namespace tessary::app
