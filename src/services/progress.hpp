#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_handle.hpp"
#include "model/launch_records.hpp"

namespace tessary {

// A progress report with its detail set and no speed.
model::LauncherProgress new_progress(std::string_view stage, std::uint8_t percent, std::string_view detail);
model::LauncherProgress new_progress_owned(std::string_view stage, std::uint8_t percent, std::string detail);

// Logs the report, keeps it as the latest one in the state (skipped while that
// lock is poisoned) and emits it as "launcher://progress" and
// "launcher-progress", through the main window when it exists and then to
// every listener. Never fails.
void emit_progress(AppHandle& app, model::LauncherProgress progress);

// Sets or clears the game-running flag and emits "minecraft://state" the same
// way. Never fails.
void emit_game_state(AppHandle& app, bool running);

// An optional text as log lines show it: None, or Some("...") with escapes.
std::string debug_optional_text(const std::optional<std::string>& text);

}  // namespace tessary
