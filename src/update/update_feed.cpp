#include "update/update_feed.hpp"

#include <fmt/core.h>

#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "core/logging.hpp"
#include "model/json_text_reader.hpp"
#include "net/url.hpp"
#include "update/transport_rule.hpp"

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
                                            const std::optional<std::filesystem::path>& ca_file,
                                            std::chrono::seconds timeout) {
  std::vector<std::string> urls = expand_endpoint_templates(context);
  // No endpoint is asked while one of them breaks the rule: a plain http
  // answer could hide the update ("nothing newer") that the service's own
  // check, which keeps the rule, would refuse.
  for (const auto& url : urls) {
    // One that cannot be read is refused as the updater's construction refuses it.
    if (auto parsed = net::parse_absolute_url(url); !parsed) {
      return fail(fmt::format("Invalid updater endpoint `{}`: {}", url, parsed.error().message()));
    }
    if (auto secure = require_secure_transport(url); !secure) {
      return fail("Updater feed refused an insecure endpoint", std::move(secure.error()));
    }
  }
  std::optional<std::string> last_failure;
  for (auto& url : urls) {
    core::log_line(fmt::format("[updater] requesting endpoint={}", url));
    net::HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}};
    request.timeout = timeout;
    request.ca_file = ca_file;
    request.sink = net::MemorySink{kMaxFeedBytes};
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
    if (!response) {
      // The body broke off where the client stopped it: that is the cause,
      // not the empty document it leaves.
      const net::HttpFailure& failure = response.error();
      if (failure.kind == net::HttpFailureKind::Timeout) {
        return fail(fmt::format("Updater feed from {} timed out after {} s", url, timeout.count()),
                    Error(failure.error.message()));
      }
      if (failure.kind == net::HttpFailureKind::TooLarge) {
        return fail(fmt::format("Updater feed from {} is larger than {} MiB", url, kMaxFeedBytes >> 20));
      }
    }
    return TRY(read_feed(std::move(url), status, std::move(body), context));
  }
  if (last_failure) return fail(std::move(*last_failure));
  return fail("Updater feed did not return a valid response for any configured endpoint.");
}

}  // namespace tessary::update
