#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "commands/platform_services.hpp"

namespace tessary::commands {

// What the commands and the app need of the desktop framework: events, the
// main window, the fixed configuration and the platform services registered
// at start-up. The desktop host implements it on its main loop; the headless
// driver without a display.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // Emits an event (payload: compact JSON text) to every listener. Never fails.
  virtual void emit_all(std::string_view event, std::string_view payload) = 0;
  // Emits an event through the window "main"; false when that window does not exist.
  virtual bool emit_to_main_window(std::string_view event, std::string_view payload) = 0;
  // The version text of the fixed application context.
  virtual std::string app_version() const = 0;
  // The folder dialog, link opening and the updater, as start-up registered them.
  virtual const PlatformServices& platform_services() const = 0;
  // Hides the window "main", and shows and focuses it again; carried over to
  // the main loop, so callable from any thread. Nothing when there is no such
  // window (the headless driver has none).
  virtual Status hide_main_window() = 0;
  virtual Status show_main_window() = 0;
};

// The window a command came from.
class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
  virtual Status start_drag() = 0;
  virtual Status minimize() = 0;
  virtual Status close() = 0;
};

}  // namespace tessary::commands
