#include "update/update_feed.hpp"

#include <fmt/format.h>

#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "core/logging.hpp"
#include "model/json_text_reader.hpp"

namespace tessary::update {

namespace {

// The trimmed text under `key` of an object, or the empty text.
std::string trimmed_string(const json::Value& document, std::string_view key) {
  const json::Value* value = document.is_object() ? document.get(key) : nullptr;
  const auto text = value != nullptr ? value->string_if() : std::nullopt;
  return text.has_value() ? std::string(base::trim_unicode(*text)) : std::string();
}

Result<UpdateFeed> read_feed(std::string url, int status, std::string body, const UpdateContext& context) {
  auto document = json::parse(body);
  if (!document)
    return fail(fmt::format("Updater feed returned invalid JSON from {}: {}", url, document.error().text()));
  std::string version_text = trimmed_string(*document, "version");
  if (version_text.empty()) return fail(fmt::format("Updater feed did not include `version` at {}", url));
  auto version = base::parse_semantic_version(version_text);
  if (!version) {
    return fail(fmt::format("Updater feed returned invalid version `{}` at {}: {}", version_text, url,
                            version.error().message()));
  }
  UpdateFeed feed{
      .endpoint_url = std::move(url),
      .status = static_cast<std::uint16_t>(status),
      .body = std::move(body),
      .version_text = std::move(version_text),
      .version = std::move(*version),
      .artifact_url = trimmed_string(*document, "url"),
      .signature = trimmed_string(*document, "signature"),
  };
  core::log_line(fmt::format("[updater] parsed feed current={} remote={} artifact={} signature_len={} url={}",
                             base::to_string(context.current_version), base::to_string(feed.version), feed.artifact_url,
                             feed.signature.size(), feed.endpoint_url));
  return feed;
}

}  // namespace

Result<UpdateFeedOutcome> fetch_update_feed(const net::HttpClient& client, const UpdateContext& context,
                                            const std::optional<std::filesystem::path>& ca_file) {
  std::optional<std::string> last_failure;
  for (auto& url : expand_endpoint_templates(context)) {
    core::log_line(fmt::format("[updater] requesting endpoint={}", url));
    net::HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = kUpdaterTimeout;
    request.ca_file = ca_file;
    // Plain http is spoken only with this machine, redirects included.
    request.http_redirects_stay_on_loopback = true;
    auto response = client.send(request);
    if (!response && response.error().status == 0) {
      last_failure = fmt::format("request failed url={} error={}", url, response.error().error.message());
      core::log_line(fmt::format("[updater] {}", *last_failure));
      continue;
    }
    // A reply whose body broke off counts as an empty body.
    const int status = response ? response->status : response.error().status;
    std::string body = response ? base::utf8_lossy(response->body) : std::string();
    core::log_line(fmt::format("[updater] response status={} url={} body={}", status, url, body));
    if (status == 204) return FeedNoContent{204, std::move(url)};
    if (!net::is_success_status(status)) {
      last_failure = fmt::format("feed returned status={} url={}", net::status_text(status), url);
      continue;
    }
    return TRY(read_feed(std::move(url), status, std::move(body), context));
  }
  if (last_failure) return fail(std::move(*last_failure));
  return fail("Updater feed did not return a valid response for any configured endpoint.");
}

}  // namespace tessary::update
