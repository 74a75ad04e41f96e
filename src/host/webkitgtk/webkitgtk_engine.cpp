#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/web_engine.hpp"
#include "host/webkitgtk/asset_scheme.hpp"
#include "host/webkitgtk/automation_sessions.hpp"
#include "host/webkitgtk/folder_dialog.hpp"
#include "host/webkitgtk/page_painting.hpp"
#include "host/webkitgtk/webkit_window.hpp"

namespace tessary::host {

namespace {

// How the web process keeps its memory at rest. WebKit measures the
// process's footprint every poll; above the conservative share of the limit
// it lets go of what it can make again (unused font data, caches of
// selectors, glyphs and released resources) and hands the free parts of its
// heaps back to the system. The conservative share is 64 MiB, which the
// launcher's page alone takes, so its process is trimmed at every poll, at
// rest too. The poll stays WebKit's 30 s: a trim every 5 s took about 10 ms
// of processor time a second at rest for little memory. The strict share
// (letting go of the caches of what is in use and of compiled scripts) stays
// WebKit's, half the limit of 3 GiB, and the process is never ended for its
// size.
constexpr guint kPageMemoryLimitMib = 3072;
constexpr double kPageConservativeShare = 64.0 / kPageMemoryLimitMib;
constexpr double kPageStrictShare = 0.5;
constexpr double kPageMemoryPollSeconds = 30;

WebKitMemoryPressureSettings* page_memory_pressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kPageMemoryLimitMib);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kPageConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kPageStrictShare);
  webkit_memory_pressure_settings_set_kill_threshold(settings, 0);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPageMemoryPollSeconds);
  return settings;
}

// The web views keep their data in folders named by the application identifier.
WebKitWebContext* new_web_context(const std::string& identifier) {
  gchar* data = g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  g_free(data);
  g_free(cache);
  WebKitMemoryPressureSettings* pressure = page_memory_pressure();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(manager);
  return context;
}

// Only this engine's windows exist in the process.
WebKitWindow* own(EngineWindow* window) { return static_cast<WebKitWindow*>(window); }

GtkWindow* gtk_window_of(EngineWindow* window) { return window != nullptr ? own(window)->gtk_window() : nullptr; }

class WebKitGtkEngine final : public WebEngine {
 public:
  explicit WebKitGtkEngine(PagePainting painting) : painting_(painting) {}

  bool open_display(std::string_view program_name, const std::string& application_name) override {
    g_set_prgname(std::string(program_name).c_str());
    g_set_application_name(application_name.c_str());
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }

  void prepare_pages(PageSetup setup) override {
    context_ = new_web_context(setup.identifier);
    register_app_scheme(context_, *setup.assets, *setup.pool);
    automation_ = setup.automation;
    main_window_ = setup.main_window;
    if (setup.automation) {
      allow_automation(context_,
                       AutomationTarget{setup.product_name, setup.version, [main = std::move(setup.main_window)] {
                                          EngineWindow* window = main();
                                          return window != nullptr ? own(window)->web_view() : nullptr;
                                        }});
    }
  }

  // The windows made after the main window draw their pages in its web
  // process: a hidden window's page then costs a page, not a process.
  std::shared_ptr<EngineWindow> create_window(const WindowDefinition& definition, const RgbaImage& icon,
                                              WindowEvents& events) override {
    EngineWindow* main = main_window_ ? main_window_() : nullptr;
    WebKitWebView* process_of = main != nullptr ? own(main)->web_view() : nullptr;
    return WebKitWindow::create(definition, WindowSetup{context_, automation_, icon, painting_, process_of}, events);
  }

  void run() override { gtk_main(); }
  void quit() override { gtk_main_quit(); }

  void show_error(EngineWindow* owner, const std::string& title, const std::string& text,
                  const std::string& details) override {
    GtkWidget* dialog = gtk_message_dialog_new(gtk_window_of(owner), GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                               GTK_BUTTONS_CLOSE, "%s", text.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", details.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
  }

  std::optional<std::string> pick_folder(const std::optional<std::string>& start_folder,
                                         std::function<EngineWindow*()> owner) override {
    return pick_folder_on_main_loop(start_folder, [owner = std::move(owner)] { return gtk_window_of(owner()); });
  }

 private:
  WebKitWebContext* context_ = nullptr;
  bool automation_ = false;
  std::function<EngineWindow*()> main_window_;
  PagePainting painting_;
};

}  // namespace

std::unique_ptr<WebEngine> make_web_engine() {
  // Before any thread runs: it sets the environment that WebKit's processes read.
  return std::make_unique<WebKitGtkEngine>(choose_page_painting());
}

}  // namespace tessary::host
