#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "commands/app_handle.hpp"
#include "commands/services.hpp"
#include "core/reporter.hpp"

namespace tessary::app {

// The reporter behind every command: a progress report is logged, its detail
// escaped as every text for the page (base/text_escape.hpp), kept as the
// latest one in the services (skipped while that lock is poisoned) and emitted
// as "launcher://progress" and "launcher-progress"; the game state sets the
// flag and is emitted as "minecraft://state". Each emission goes through the
// main window when it exists and then to every listener.
class PageReporter final : public core::Reporter {
 public:
  PageReporter(commands::AppHandle& app, commands::Services& services) : app_(app), services_(services) {}
  void progress(model::LauncherProgress progress) override;
  void game_state(bool running) override;

 private:
  commands::AppHandle& app_;
  commands::Services& services_;
  std::mutex payload_mutex_;
  std::string payload_;
};

}  // namespace tessary::app
