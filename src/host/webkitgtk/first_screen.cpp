#include "host/webkitgtk/first_paint_probe.hpp"

#include "platform/environment.hpp"
#include <memory>

#include "platform/process_io.hpp"

namespace tessary::host {

namespace {

// Two animation frames after the load: the first frame of the page has been
// painted by then. The benchmark's plain WebKit window waits the same way.
constexpr const char* kTwoFrames =
    "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return true;";

bool probe_requested() { return platform::get_env("TESSARY_FIRST_PAINT_PROBE") == "1"; }

void on_painted(GObject* view, GAsyncResult* result, gpointer owned) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  if (probe_requested()) platform::write_to_stderr("first paint\n");
  std::unique_ptr<std::function<void()>> painted(static_cast<std::function<void()>*>(owned));
  (*painted)();
}

}  // namespace

void after_first_paint(WebKitWebView* view, std::function<void()> painted) {
  if (probe_requested()) platform::write_to_stderr("page loaded\n");
  webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr, on_painted,
                                                 new std::function<void()>(std::move(painted)));
}

}  // namespace tessary::host
