/*
 * Builds a GTK window around one web view that loads the app's root address, and turns signals of
 * GTK and WebKit into WindowEvents calls. The static handlers get the object as a raw pointer, so
 * the destructor disconnects them before it destroys a window that still exists. window_ and view_
 * are borrowed from GTK: on_destroy sets both to null, and the public operations test them before
 * use. Page messages arrive in on_script_message and are answered through a BridgeResponder, while
 * decide_policy keeps navigation within the app's addresses.
 */
#include "host/webkitgtk/webkit_window.hpp"

#include <fmt/core.h>

#include "core/logging.hpp"
#include "host/app_origin.hpp"
#include "host/bridge_protocol.hpp"
#include "host/webkitgtk/bridge_responder.hpp"
#include "host/webkitgtk/callback_guard.hpp"
#include "host/webkitgtk/first_screen.hpp"
#include "host/webkitgtk/page_painting.hpp"

namespace tessary::host {

namespace {

// The pixels are not copied: the pixbuf reads icon.rgba in place, so the image must outlive each
// user of the pixbuf, the window included. A row takes width * 4 bytes, one each for red, green,
// blue and alpha: an icon 64 pixels wide has rows of 256 bytes. The caller owns the returned
// reference.
GdkPixbuf* icon_pixbuf(const RgbaImage& icon) {
  GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// A see-through window needs a visual with alpha and a compositor that blends it.
void make_transparent(GtkWindow* window, WebKitWebView* view) {
  GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
  GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
  // With either one missing the view keeps its opaque background.
  if (visual == nullptr || !gdk_screen_is_composited(screen)) return;
  // GTK uses the visual when it realizes the window, so this has to come before the window is
  // first shown, as it does in build.
  gtk_widget_set_visual(GTK_WIDGET(window), visual);
  // Keeps the theme from painting its own background behind the clear view.
  gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
}

// The context or related view, the content manager and the automation flag can be set only at
// construction, hence g_object_new with properties. The view returned has a floating reference,
// which the container in build takes over.
WebKitWebView* new_web_view(const WindowDefinition& definition, const WindowSetup& setup,
                            WebKitUserContentManager* content) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, !definition.javascript_disabled);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  apply_page_composing(settings, setup.painting);
  // A related view shares the other's web process (and its web context).
  auto* view = WEBKIT_WEB_VIEW(
      setup.process_of != nullptr
          ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", setup.process_of, "user-content-manager", content,
                         "settings", settings, "is-controlled-by-automation", setup.controlled_by_automation, nullptr)
          : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", setup.web_context, "user-content-manager", content,
                         "settings", settings, "is-controlled-by-automation", setup.controlled_by_automation, nullptr));
  g_object_unref(settings);
  return view;
}

// The page's bridge: the handler with replies and the script that gives the
// page window.__TESSARY_BRIDGE__, both only for the top frame of app pages.
WebKitUserContentManager* new_bridge_content(const std::string& label, bool paints_on_processor) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string handler(kBridgeHandlerName);
  // Without a world name the handler belongs to the page's own script world, where the page's
  // scripts can reach it.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  const std::string pattern = std::string(kAppOrigin) + "/*";
  const gchar* const allow[] = {pattern.c_str(), nullptr};
  // At document start the script runs before the page's own scripts, so they find the bridge in
  // place.
  WebKitUserScript* script =
      webkit_user_script_new(bridge_document_script(label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  if (paints_on_processor) {
    WebKitUserScript* mark = webkit_user_script_new(kProcessorPaintingMark, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(content, mark);
    webkit_user_script_unref(mark);
  }
  return content;
}

// Runs before the window is shown. GTK remembers requests such as maximize, fullscreen and stick
// until the window is mapped, so it appears in that state from the start.
void apply_window_settings(GtkWindow* window, const WindowDefinition& d) {
  gtk_window_set_title(window, d.title.c_str());
  const int width = static_cast<int>(d.width);
  const int height = static_cast<int>(d.height);
  gtk_window_set_default_size(window, width, height);
  // A window that cannot be resized takes the size it asks for.
  if (!d.resizable) gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
  gtk_window_set_resizable(window, d.resizable);
  gtk_window_set_decorated(window, d.decorations);
  gtk_window_set_deletable(window, d.closable);
  if (d.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_keep_above(window, d.always_on_top);
  gtk_window_set_keep_below(window, d.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window, d.skip_taskbar);
  gtk_window_set_accept_focus(window, d.focusable);
  gtk_window_set_focus_on_map(window, d.focus);
  if (d.visible_on_all_workspaces) gtk_window_stick(window);
  if (d.maximized) gtk_window_maximize(window);
  if (d.fullscreen) gtk_window_fullscreen(window);
}

}  // namespace

std::shared_ptr<WebKitWindow> WebKitWindow::create(const WindowDefinition& definition, const WindowSetup& setup,
                                                   WindowEvents& events) {
  // A shared_ptr must own the object before any message arrives, because on_script_message calls
  // shared_from_this.
  std::shared_ptr<WebKitWindow> window(new WebKitWindow(definition.label, events));
  window->build(definition, setup);
  return window;
}

void WebKitWindow::build(const WindowDefinition& definition, const WindowSetup& setup) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  apply_window_settings(window_, definition);
  GdkPixbuf* icon = icon_pixbuf(setup.icon);
  gtk_window_set_icon(window_, icon);
  g_object_unref(icon);

  WebKitUserContentManager* content = new_bridge_content(label_, setup.painting.on_processor);
  view_ = new_web_view(definition, setup, content);
  // The detail after "::" limits the connection to messages sent to this one handler.
  const std::string message_signal = "script-message-with-reply-received::" + std::string(kBridgeHandlerName);
  g_signal_connect(content, message_signal.c_str(), G_CALLBACK(on_script_message), this);
  // The view keeps its own reference on the content manager, through which the destructor finds it
  // again.
  g_object_unref(content);
  if (definition.transparent) make_transparent(window_, view_);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // The load starts after the handlers are connected, since this first navigation also passes
  // through on_decide_policy and its progress is reported by on_load_changed.
  webkit_web_view_load_uri(view_, std::string(kAppRootUrl).c_str());
  // The view is marked visible even when the window stays hidden, so a later present has only the
  // window to show.
  gtk_widget_show(GTK_WIDGET(view_));
  if (definition.visible) {
    gtk_widget_show(GTK_WIDGET(window_));
    if (definition.focus) gtk_window_present(window_);
  }
  core::log_line_owned(
      fmt::format("[launcher.host] window created label={} width={} height={} decorated={} resizable={} "
                  "visible={}",
                  label_, definition.width, definition.height, gtk_window_get_decorated(window_) != FALSE,
                  gtk_window_get_resizable(window_) != FALSE, gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE));
}

WebKitWindow::~WebKitWindow() {
  // Null means on_destroy has run: the widgets are gone and there is nothing left to disconnect.
  if (window_ == nullptr) return;
  // Disconnecting comes first because gtk_widget_destroy emits "destroy", which would otherwise
  // call on_destroy, and through it events_, on an object already being destroyed. The content
  // manager is reached through view_, so it too must be handled while the view exists.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(view_), this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

Status WebKitWindow::closed_error() const { return fail(fmt::format("the window {} is closed", label_)); }

// GTK hands the move to the window system, which wants the button, the screen position and the
// time of the press behind it. on_button_press stores these; GDK numbers buttons from 1, so button
// 0 stands for no stored press.
Status WebKitWindow::start_drag() {
  if (window_ == nullptr) return closed_error();
  Press press = last_press_;
  if (press.button == 0) {
    // No press seen: move by the pointer where it is now.
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
    GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return fail("there is no pointer to move the window with");
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    press = Press{GDK_BUTTON_PRIMARY, static_cast<gdouble>(x), static_cast<gdouble>(y), GDK_CURRENT_TIME};
  }
  // The casts drop fractions: a press at x 812.6 starts the move at 812.
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
  return {};
}

Status WebKitWindow::minimize() {
  if (window_ == nullptr) return closed_error();
  gtk_window_iconify(window_);
  return {};
}

// Success means only that closing was requested; window_ stays set until on_destroy clears it.
Status WebKitWindow::close() {
  if (window_ == nullptr) return closed_error();
  // As the window's own close button: the window goes once the loop runs again.
  gtk_window_close(window_);
  return {};
}

// Does not wait for the script: without a callback, neither its result nor an error it throws
// comes back here.
void WebKitWindow::run_script(const std::string& script) {
  if (view_ == nullptr) return;
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

void WebKitWindow::hide() {
  if (window_ != nullptr) gtk_widget_hide(GTK_WIDGET(window_));
}

void WebKitWindow::present() {
  if (window_ != nullptr) gtk_window_present(window_);
}

// On a closed window shown runs at once, before this returns, so a caller waiting for it is not
// left hanging.
void WebKitWindow::after_first_screen(std::function<void()> shown) {
  if (view_ == nullptr) {
    shown();
    return;
  }
  // The qualifier is needed: inside the class the bare name finds this method instead of the free
  // function.
  host::after_first_screen(view_, std::move(shown));
}

// Loads the root address again instead of refreshing the current one, so the page starts over from
// its root.
void WebKitWindow::reload_page() {
  if (view_ == nullptr) return;
  webkit_web_view_load_uri(view_, std::string(kAppRootUrl).c_str());
}

void WebKitWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                             gpointer self) noexcept {
  // Ended by the host itself: nothing to mend.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* window = static_cast<WebKitWindow*>(self);
  guarded_void("web process end", [&] {
    // Only the memory limit is told apart; any other reason that gets here is reported as
    // "crashed".
    window->events_.on_page_process_ended(
        *window, reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory limit" : "crashed");
  });
}

gboolean WebKitWindow::on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer self) noexcept {
  // What cannot be decided is refused.
  return guarded<gboolean>("navigation policy", TRUE, [&] { return decide_policy(view, decision, type, self); });
}

// Returning TRUE tells WebKit that the decision was handled here, by use or ignore; FALSE leaves
// it to WebKit's default.
gboolean WebKitWindow::decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) {
  auto* window = static_cast<WebKitWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    core::log_line_owned(fmt::format("[launcher.host] new window refused label={}", window->label_));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // What remains besides navigations are decisions about responses, which WebKit settles itself.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A request without an address is refused as well, and logged with an empty url.
  if (uri != nullptr && is_app_url(uri)) {
    webkit_policy_decision_use(decision);
  } else {
    core::log_line_owned(
        fmt::format("[launcher.host] navigation refused label={} url={}", window->label_, uri != nullptr ? uri : ""));
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean WebKitWindow::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                         gpointer self) noexcept {
  auto* window = static_cast<WebKitWindow*>(self);
  // Declared outside the body, because the failure handler and the return value both depend on
  // whether it was made.
  std::shared_ptr<BridgeResponder> responder;
  guarded_void(
      "bridge message",
      [&] {
        responder = std::make_shared<BridgeResponder>(reply, jsc_value_get_context(message));
        // Checks the address the view shows now, so a message is turned down when the view has no
        // page or one outside the app.
        const gchar* page = window->view_ != nullptr ? webkit_web_view_get_uri(window->view_) : nullptr;
        if (page == nullptr || !is_app_url(page)) {
          responder->reject("the launcher answers only its own page");
        } else if (!jsc_value_is_string(message)) {
          responder->reject("invalid bridge message: not a text");
        } else {
          gchar* text = jsc_value_to_string(message);
          // Frees the text on leaving the branch, also when on_bridge_message throws.
          std::unique_ptr<gchar, decltype(&g_free)> owned(text, &g_free);
          // The receiver gets shared ownership of the window and the responder, so it can keep
          // both and answer after this handler has returned.
          window->events_.on_bridge_message(window->shared_from_this(), text, responder);
        }
      },
      // The page's call is answered all the same.
      [&]() noexcept {
        try {
          // Harmless when an answer was already sent: the responder's reply pointer is then null
          // and send returns.
          if (responder) responder->reject("the launcher could not take the message");
        } catch (...) {
          // The reply is let go unanswered.
        }
      });
  // Without a responder the reply was never taken: WebKit answers it.
  return responder ? TRUE : FALSE;
}

// Remembers the latest press for start_drag, in screen coordinates.
gboolean WebKitWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) noexcept {
  // A double click also sends GDK_2BUTTON_PRESS, which is not stored.
  if (event->type == GDK_BUTTON_PRESS) {
    static_cast<WebKitWindow*>(self)->last_press_ = Press{event->button, event->x_root, event->y_root, event->time};
  }
  // FALSE lets the event travel on, so the page still receives the click.
  return FALSE;
}

void WebKitWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load_event, gpointer self) noexcept {
  auto* window = static_cast<WebKitWindow*>(self);
  guarded_void("page load", [&] {
    // Committed means the new document has begun to replace the old one, before it has finished
    // loading.
    if (load_event == WEBKIT_LOAD_COMMITTED) window->events_.on_page_replaced(*window);
    // WebKit reports a finished load after a failed one too, so on_page_loaded alone does not
    // prove success. A finish that comes after the window was destroyed is not passed on.
    if (load_event == WEBKIT_LOAD_FINISHED && window->window_ != nullptr) window->events_.on_page_loaded(*window);
  });
}

void WebKitWindow::on_destroy(GtkWidget*, gpointer self) noexcept {
  auto* window = static_cast<WebKitWindow*>(self);
  // Both pointers are cleared before the event goes out, so code called from on_destroyed already
  // sees a closed window. If it drops the last reference to the object, the destructor finds
  // window_ null and leaves the widgets alone.
  window->window_ = nullptr;
  window->view_ = nullptr;
  guarded_void("window end", [&] { window->events_.on_destroyed(*window); });
}

}  // namespace tessary::host
