/* The yardstick of the launcher's cold start: the least a WebKitGTK 4.1
 * window with a page of its own takes to show it. A GTK window with one web
 * view, the page served from a custom scheme as the launcher serves its own;
 * it writes "page loaded" to standard error when its page has loaded and
 * "first paint" two animation frames later (the start benchmark reads the
 * display instead, see screen_probe.c). It then runs until it is ended. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>first paint</title>"
    "<style>body{margin:0;background:#1b1d23;color:#e8e8e8;font:16px sans-serif}"
    "main{display:flex;align-items:center;justify-content:center;height:100vh}</style></head>"
    "<body><main><h1>Tessary</h1></main></body></html>";

static void on_page_request(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, (gssize)strlen(kPage), NULL);
  webkit_uri_scheme_request_finish(request, stream, (gint64)strlen(kPage), "text/html");
  g_object_unref(stream);
}

static void on_painted(GObject* view, GAsyncResult* result, gpointer unused) {
  (void)unused;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != NULL) g_object_unref(value);
  if (error != NULL) g_error_free(error);
  fputs("first paint\n", stderr);
  fflush(stderr);
}

static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer unused) {
  (void)unused;
  if (event != WEBKIT_LOAD_FINISHED) return;
  fputs("page loaded\n", stderr);
  fflush(stderr);
  webkit_web_view_call_async_javascript_function(
      view, "await new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done))); return true;", -1,
      NULL, NULL, NULL, NULL, on_painted, NULL);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", on_page_request, NULL, NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1080, 680);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, NULL));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://app/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
