/*
 * Answers the web view's requests for the app scheme from the embedded asset table. Registration
 * starts a pool task that makes the answers ahead and stores them by address; a request looks
 * there first and makes its own answer when none is stored yet, so it never waits for the task to
 * finish. The task and the registered callback share the stored answers, while the table is only
 * referenced and must outlive both.
 */
#include "host/webkitgtk/asset_scheme.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "host/app_origin.hpp"
#include "host/webkitgtk/callback_guard.hpp"

namespace tessary::host {

namespace {

// The table with the answers made ahead, by address.
class PreparedAnswers {
 public:
  explicit PreparedAnswers(const EmbeddedAssetTable& table) : table_(table) {}

  const EmbeddedAssetTable& table() const { return table_; }

  // Makes the answer to the root and to each file of the table.
  void prepare() {
    std::vector<std::string> urls{std::string(kAppRootUrl)};
    for (const auto& [key, stream] : table_.assets) urls.push_back(std::string(kAppOrigin) + key);
    for (auto& url : urls) {
      // Made before the lock is taken, so that a request on another thread waits for a map
      // insertion at most, not for this work.
      auto served = serve_asset(table_, url, kAppOrigin);
      // A failed answer is not stored: a request for that address tries again and reports the
      // error itself.
      if (!served) continue;
      std::lock_guard lock(mutex_);
      answers_.insert_or_assign(std::move(url), std::move(*served));
    }
  }

  std::optional<ServedAsset> find(std::string_view url) const {
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(url);
    if (found == answers_.end()) return std::nullopt;
    // A copy, since the entry must stay for later requests; the caller is free to move from it
    // after the lock is released.
    return found->second;
  }

 private:
  const EmbeddedAssetTable& table_;
  mutable std::mutex mutex_;
  // The transparent comparison lets find() take a string_view without building a string.
  std::map<std::string, ServedAsset, std::less<>> answers_;
};

void finish_with_asset(WebKitURISchemeRequest* request, ServedAsset served) {
  // The GBytes points into this string instead of copying it, so the string lives on the heap
  // until the last reference to the bytes is dropped, which may be after this function returns.
  auto* body = new std::string(std::move(served.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer owned) noexcept { delete static_cast<std::string*>(owned); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, served.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", served.access_control_allow_origin.c_str());
  // The response takes ownership of the headers, so they are not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_with_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const char* message) noexcept {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void answer_app_scheme_request(WebKitURISchemeRequest* request, const PreparedAnswers& answers) {
  const gchar* url = webkit_uri_scheme_request_get_uri(request);
  if (auto ready = answers.find(url)) {
    finish_with_asset(request, std::move(*ready));
    return;
  }
  // Every page the web views may show is of the app origin, so that is the
  // requesting window's origin.
  auto served = serve_asset(answers.table(), url, kAppOrigin);
  if (!served) {
    finish_with_error(request, G_IO_ERROR_NOT_FOUND, served.error().message().c_str());
    return;
  }
  finish_with_asset(request, std::move(*served));
}

void on_app_scheme_request(WebKitURISchemeRequest* request, gpointer prepared) noexcept {
  // The pointer leads to a shared_ptr on the heap: the first star reaches that, the second the
  // answers.
  const auto& answers = **static_cast<std::shared_ptr<const PreparedAnswers>*>(prepared);
  // A request is always answered, with an error when making the answer failed.
  guarded_void(
      "app asset", [&] { answer_app_scheme_request(request, answers); },
      [&]() noexcept { finish_with_error(request, G_IO_ERROR_FAILED, "the asset could not be served"); });
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const EmbeddedAssetTable& assets, app::TaskPool& pool) {
  auto prepared = std::make_shared<PreparedAnswers>(assets);
  try {
    pool.spawn([prepared] { prepared->prepare(); }, app::TaskLane::Local);
  } catch (const std::system_error&) {
    // No thread for it: every answer is made as it is asked for.
  }
  const std::string scheme(kAppScheme);
  // The callback's data is a shared_ptr of its own, deleted by the last argument when the context
  // drops the registration; the answers then live on only while the task still holds them.
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(), &on_app_scheme_request,
      new std::shared_ptr<const PreparedAnswers>(std::move(prepared)),
      [](gpointer owned) noexcept { delete static_cast<std::shared_ptr<const PreparedAnswers>*>(owned); });
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tessary::host
