#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/launch_records.hpp"

namespace tessary::core {

// How long work reaches the page: progress reports and the game's running
// state. The app wires it to the window or the headless driver; domains only
// see this interface. Neither call ever fails.
class Reporter {
 public:
  virtual ~Reporter() = default;
  // Logs the report, keeps it as the latest one and emits it.
  virtual void progress(model::LauncherProgress progress) = 0;
  // Sets or clears the game-running flag and announces it.
  virtual void game_state(bool running) = 0;
};

// A progress report with its detail set and no speed.
inline model::LauncherProgress new_progress(std::string_view stage, std::uint8_t percent, std::string detail) {
  return model::LauncherProgress{std::string(stage), percent, std::move(detail), std::nullopt};
}

// One step of a command's progress as the player reads it, a row of the
// domain's table of steps: its stage, percent and text. A text with "{}"
// slots is a format that the reporting code fills in.
struct ProgressStep {
  std::string_view stage;
  std::uint8_t percent = 0;
  std::string_view detail;
};

// The step's report, its text as it stands.
inline model::LauncherProgress new_progress(const ProgressStep& step) {
  return new_progress(step.stage, step.percent, std::string(step.detail));
}

// The step's report with its text filled in.
inline model::LauncherProgress new_progress(const ProgressStep& step, std::string detail) {
  return new_progress(step.stage, step.percent, std::move(detail));
}

}  // namespace tessary::core
