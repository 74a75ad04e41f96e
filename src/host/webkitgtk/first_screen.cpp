#include "host/webkitgtk/first_screen.hpp"
#include "host/webkitgtk/callback_guard.hpp"

#include <memory>

namespace tessary::host {

namespace {

// The page's first screen, then two animation frames. A hidden window draws
// no frames, so each frame's wait ends after 250 ms at the latest.
constexpr const char* kFirstScreen =
    "const frame = () => new Promise(done => { requestAnimationFrame(done); setTimeout(done, 250); });"
    "await Promise.race([window.__TESSARY_FIRST_SCREEN__, new Promise(done => setTimeout(done, 10000))]);"
    "await frame(); await frame(); return true;";

void on_shown(GObject* view, GAsyncResult* result, gpointer owned) noexcept {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) g_error_free(error);
  std::unique_ptr<std::function<void()>> shown(static_cast<std::function<void()>*>(owned));
  guarded_void("first screen", [&] { (*shown)(); });
}

}  // namespace

void after_first_screen(WebKitWebView* view, std::function<void()> shown) {
  webkit_web_view_call_async_javascript_function(view, kFirstScreen, -1, nullptr, nullptr, nullptr, nullptr, on_shown,
                                                 new std::function<void()>(std::move(shown)));
}

}  // namespace tessary::host
