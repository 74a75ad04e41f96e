#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/app_context.hpp"
#include "host/web_engine.hpp"
#include "host/webkitgtk/page_painting.hpp"

namespace tessary::host {

struct WindowSetup {
  WebKitWebContext* web_context;
  // Whether the web view may be driven by an automation session.
  bool controlled_by_automation;
  RgbaImage icon;
  // How the pages are painted (by the processor: their documents are marked so).
  PagePainting painting;
  // The view whose web process draws this window's page too (none: a process
  // of its own).
  WebKitWebView* process_of = nullptr;
};

// The engine's window: a GTK window holding a WebKit web view.
class WebKitWindow final : public EngineWindow, public std::enable_shared_from_this<WebKitWindow> {
 public:
  static std::shared_ptr<WebKitWindow> create(const WindowDefinition& definition, const WindowSetup& setup,
                                              WindowEvents& events);
  ~WebKitWindow() override;
  WebKitWindow(const WebKitWindow&) = delete;
  WebKitWindow& operator=(const WebKitWindow&) = delete;

  std::string label() const override { return label_; }
  Status start_drag() override;
  Status minimize() override;
  Status close() override;

  bool is_open() const override { return window_ != nullptr; }
  void run_script(const std::string& script) override;
  void reload_page() override;
  void after_first_screen(std::function<void()> shown) override;
  void hide() override;
  void present() override;

  // Null once the window was destroyed.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  WebKitWindow(std::string label, WindowEvents& events) : label_(std::move(label)), events_(events) {}
  void build(const WindowDefinition& definition, const WindowSetup& setup);
  Status closed_error() const;

  // GTK's and WebKit's signal handlers: called from C, they let nothing
  // unwind (callback_guard.hpp).
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) noexcept;
  static gboolean decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self) noexcept;
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self) noexcept;
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer self) noexcept;
  static void on_destroy(GtkWidget* widget, gpointer self) noexcept;
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept;

  // The press that began the last pointer gesture in the page, for moving the
  // window by it.
  struct Press {
    guint button = 0;
    gdouble x_root = 0;
    gdouble y_root = 0;
    guint32 time = GDK_CURRENT_TIME;
  };

  std::string label_;
  WindowEvents& events_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  Press last_press_;
};

}  // namespace tessary::host
