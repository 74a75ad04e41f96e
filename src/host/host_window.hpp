#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/app_context.hpp"
#include "commands/app_handle.hpp"
#include "app/dispatcher.hpp"

namespace tessary::host {

class HostWindow;

// What a window hands to the application.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // One message of the window's page bridge, from a page of the app origin.
  virtual void on_bridge_message(const std::shared_ptr<HostWindow>& window, std::string_view text,
                                 std::shared_ptr<app::Responder> responder) = 0;
  // The window's page was replaced by a new one (a load committed).
  virtual void on_page_replaced(HostWindow& window) = 0;
  // The window's page has finished loading.
  virtual void on_page_loaded(HostWindow& window) = 0;
  // The window was destroyed; its widgets are gone.
  virtual void on_destroyed(HostWindow& window) = 0;
  // The web process that drew the window's page ended without being asked
  // to; `reason` is the web view's word for it ("crashed", "memory limit").
  virtual void on_page_process_ended(HostWindow& window, std::string_view reason) = 0;
};

struct WindowSetup {
  WebKitWebContext* web_context;
  // Whether the web view may be driven by an automation session.
  bool controlled_by_automation;
  RgbaImage icon;
};

// One top-level window with its web view, made from a window definition. The
// web view shows only pages of the app origin: every navigation elsewhere and
// every new window is refused, and only a page of the app origin reaches the
// bridge. Used on the GTK main loop only.
class HostWindow final : public commands::Window, public std::enable_shared_from_this<HostWindow> {
 public:
  static std::shared_ptr<HostWindow> create(const WindowDefinition& definition, const WindowSetup& setup,
                                            WindowEvents& events);
  ~HostWindow() override;
  HostWindow(const HostWindow&) = delete;
  HostWindow& operator=(const HostWindow&) = delete;

  std::string label() const override { return label_; }
  Status start_drag() override;
  Status minimize() override;
  Status close() override;

  // Null once the window was destroyed.
  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }
  // Runs a script in the window's page; nothing when the window is gone.
  void run_script(const std::string& script);
  // Loads the app page again, in a new web process when the last one ended.
  void reload_page();

 private:
  HostWindow(std::string label, WindowEvents& events) : label_(std::move(label)), events_(events) {}
  void build(const WindowDefinition& definition, const WindowSetup& setup);
  Status closed_error() const;

  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_button_press(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent load_event, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                        gpointer self);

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
