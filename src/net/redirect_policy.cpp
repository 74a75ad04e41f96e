/*
 * Decides from two addresses whether a redirect may be followed, giving the reason for a refusal
 * or none. Both rules load the starting URL into one curl URL handle, take its origin, then set
 * the location on that same handle so that a relative one resolves against it. The two origins are
 * then compared as scheme, host and port.
 */
#include "net/redirect_policy.hpp"

#include <curl/curl.h>

#include <memory>

#include "base/text_case.hpp"
#include "net/curl_library.hpp"
#include "net/url.hpp"

namespace tessary::net {

namespace {

const CurlLibrary& curl() { return loaded_curl_library(); }

struct UrlFree {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlFree>;

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

// Copies the part out before the text that curl allocated is freed, so the result does not depend
// on the handle. A part the URL lacks gives none.
std::optional<std::string> part(CURLU* url, CURLUPart which, unsigned flags = 0) {
  char* text = nullptr;
  if (curl().url_get(url, which, &text, flags) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string out(text);
  curl().free(text);
  return out;
}

std::optional<Origin> origin_of(CURLU* url) {
  auto scheme = part(url, CURLUPART_SCHEME);
  auto host = part(url, CURLUPART_HOST);
  // The default port stands in for a missing one, so an https URL without a port and the same URL
  // with 443 both give "443" and count as one origin.
  auto port = part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port) return std::nullopt;
  return Origin{base::to_lower_ascii(*scheme), base::to_lower_ascii(*host), std::move(*port)};
}

}  // namespace

std::optional<std::string> refused_redirect(std::string_view from, std::string_view location, bool carries_secrets) {
  if (!curl_library()) return std::string(kUnreadableRefused);
  UrlHandle url(curl().url());
  if (!url) return std::string(kUnreadableRefused);
  if (curl().url_set(url.get(), CURLUPART_URL, std::string(from).c_str(), 0) != CURLUE_OK) {
    return std::string(kUnreadableRefused);
  }
  // The starting origin must be taken now, since setting the location overwrites what the handle
  // holds.
  const auto source = origin_of(url.get());
  // Setting a URL on a handle that holds one resolves it against that one;
  // the flags are the ones curl reads a Location with when it follows it.
  if (curl().url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_URLENCODE | CURLU_ALLOW_SPACE) !=
      CURLUE_OK) {
    return std::string(kUnreadableRefused);
  }
  const auto target = origin_of(url.get());
  if (!source || !target) return std::string(kUnreadableRefused);
  // Checked before the origins are compared, so a step down to http is refused even when the
  // request carries no secrets.
  if (source->scheme == "https" && target->scheme == "http") return std::string(kDowngradeRefused);
  const bool same_origin =
      source->scheme == target->scheme && source->host == target->host && source->port == target->port;
  // A move from http to https on the same host also changes the origin, so it is refused here for
  // a request with secrets. A location such as "/next" keeps all three parts and passes.
  if (carries_secrets && !same_origin) {
    return std::string(kOtherOriginRefused);
  }
  return std::nullopt;
}

std::optional<std::string> refused_off_loopback_redirect(std::string_view from, std::string_view location) {
  if (!curl_library()) return std::string(kUnreadableRefused);
  UrlHandle url(curl().url());
  if (!url) return std::nullopt;
  if (curl().url_set(url.get(), CURLUPART_URL, std::string(from).c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto source = origin_of(url.get());
  if (curl().url_set(url.get(), CURLUPART_URL, std::string(location).c_str(), 0) != CURLUE_OK) return std::nullopt;
  const auto target = origin_of(url.get());
  if (!source || !target || source->scheme != "http") return std::nullopt;
  if (is_loopback_host(target->host)) return std::nullopt;
  return std::string(kOffLoopbackRefused);
}

}  // namespace tessary::net
