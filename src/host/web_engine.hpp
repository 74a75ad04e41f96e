#pragma once

// What the launcher asks of a web-view engine: a window with the app page,
// scripts run in it, the app origin served from the asset table, only the app
// origin navigated to, the window shown, hidden, moved and minimised, the end
// of the page's process reported, and the few native dialogs. The host's
// application (host_app) speaks only this; one engine lives in one folder
// (webkitgtk/: GTK 3 and WebKitGTK 4.1, on GLib's main loop).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatcher.hpp"
#include "app/task_pool.hpp"
#include "base/semantic_version.hpp"
#include "commands/app_handle.hpp"
#include "host/app_context.hpp"
#include "host/embedded_assets.hpp"

namespace tessary::host {

class EngineWindow;

// What a window hands to the application.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // One message of the window's page bridge, from a page of the app origin.
  virtual void on_bridge_message(const std::shared_ptr<EngineWindow>& window, std::string_view text,
                                 std::shared_ptr<app::Responder> responder) = 0;
  // The window's page was replaced by a new one (a load committed).
  virtual void on_page_replaced(EngineWindow& window) = 0;
  // The window's page has finished loading.
  virtual void on_page_loaded(EngineWindow& window) = 0;
  // The window was destroyed; its widgets are gone.
  virtual void on_destroyed(EngineWindow& window) = 0;
  // The process that drew the window's page ended without being asked to;
  // `reason` is the engine's word for it ("crashed", "memory limit").
  virtual void on_page_process_ended(EngineWindow& window, std::string_view reason) = 0;
};

// One top-level window with its web view, made from a window definition. The
// web view shows only pages of the app origin: every navigation elsewhere and
// every new window is refused, and only a page of the app origin reaches the
// bridge. Used on the main loop only.
class EngineWindow : public commands::Window {
 public:
  // False once the window was destroyed.
  virtual bool is_open() const = 0;
  // Runs a script in the window's page; nothing when the window is gone.
  virtual void run_script(const std::string& script) = 0;
  // Loads the app page again, in a new process when the last one ended.
  virtual void reload_page() = 0;
  // Calls `shown` once the window has painted the first screen of the page it
  // has just loaded (see webkitgtk/first_screen.hpp; at once when the page
  // cannot be asked).
  virtual void after_first_screen(std::function<void()> shown) = 0;
  virtual void hide() = 0;
  // Shows the window again and gives it the focus.
  virtual void present() = 0;
};

// How the pages are made, once, before the first window.
struct PageSetup {
  // The pages keep their data in folders named by this.
  std::string identifier;
  // Served as the app origin; must outlive the engine.
  const EmbeddedAssetTable* assets = nullptr;
  // Whether an automation session may drive the windows, and what it
  // reports and drives (the main window, null while there is none).
  bool automation = false;
  std::string product_name;
  base::SemanticVersion version;
  std::function<EngineWindow*()> main_window;
  // Runs the work of making the app origin's answers ahead, while the first
  // page's process starts; must outlive the engine.
  app::TaskPool* pool = nullptr;
};

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  // Opens the display, under the program's name for the desktop and the
  // application's for the player; false when none can be opened.
  virtual bool open_display(std::string_view program_name, const std::string& application_name) = 0;
  virtual void prepare_pages(PageSetup setup) = 0;
  // A window made while the main window is open has its page drawn by the
  // main window's web process: the end of that process ends both pages.
  virtual std::shared_ptr<EngineWindow> create_window(const WindowDefinition& definition, const RgbaImage& icon,
                                                      WindowEvents& events) = 0;
  // Runs the main loop until quit() is called on it.
  virtual void run() = 0;
  virtual void quit() = 0;
  // A modal error message over `owner` (null: a window of its own), which
  // returns once the player has closed it.
  virtual void show_error(EngineWindow* owner, const std::string& title, const std::string& text,
                          const std::string& details) = 0;
  // The system's folder chooser over the window that `owner` gives on the
  // main loop; waits until the player closes it: the chosen folder, or none
  // when the dialog was cancelled. Called from a task thread, never from the
  // main loop's own.
  virtual std::optional<std::string> pick_folder(const std::optional<std::string>& start_folder,
                                                 std::function<EngineWindow*()> owner) = 0;
};

// The engine of this build. Made first thing in the process, before any other
// thread runs: an engine may set the environment that its processes read.
std::unique_ptr<WebEngine> make_web_engine();

}  // namespace tessary::host
