/*
 * Opens a web context to automation sessions and gives each new session the application's name,
 * its version and a web view to drive. One heap copy of the target serves both signals: the
 * context's handler receives it and passes the same pointer on to the handler it connects to the
 * session.
 */
#include "host/webkitgtk/automation_sessions.hpp"
#include "host/webkitgtk/callback_guard.hpp"

namespace tessary::host {

namespace {

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer target) noexcept {
  return guarded<WebKitWebView*>("automation's web view", nullptr,
                                 [&] { return static_cast<AutomationTarget*>(target)->main_view(); });
}

// Calls only WebKit's C functions.
void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) noexcept {
  const auto* target = static_cast<const AutomationTarget*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, target->name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(target->version.major),
                                      static_cast<guint64>(target->version.minor),
                                      static_cast<guint64>(target->version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The view is looked up only when the session asks for one, so it is the view of that moment.
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

void allow_automation(WebKitWebContext* context, AutomationTarget target) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  // The connection owns the copy: GLib calls the lambda to delete it when the handler is
  // disconnected.
  g_signal_connect_data(
      context, "automation-started", G_CALLBACK(on_automation_started), new AutomationTarget(std::move(target)),
      [](gpointer data, GClosure*) noexcept { delete static_cast<AutomationTarget*>(data); }, GConnectFlags{});
}

}  // namespace tessary::host
