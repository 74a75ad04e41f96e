/*
 * Splits absolute URLs with curl's own parser and judges whether one may carry secrets. Parsing
 * needs the curl library loaded, so parse_absolute_url asks for it before it makes a handle. The
 * handle and the texts it gives are released through that same library.
 */
#include "net/url.hpp"

#include <curl/curl.h>

#include <memory>

#include "net/curl_library.hpp"

namespace tessary::net {

namespace {

const CurlLibrary& curl() { return loaded_curl_library(); }

struct UrlFree {
  void operator()(CURLU* url) const { curl().url_cleanup(url); }
};
struct TextFree {
  void operator()(char* text) const { curl().free(text); }
};

Result<std::string> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (const CURLUcode rc = curl().url_get(url, part, &text, 0); rc != CURLUE_OK) return fail(curl().url_strerror(rc));
  // Owned before the copy is made, so curl's text is freed even if building the string throws.
  std::unique_ptr<char, TextFree> owned(text);
  return std::string(owned.get());
}

}  // namespace

Result<AbsoluteUrl> parse_absolute_url(std::string_view text) {
  TRY(curl_library());
  std::unique_ptr<CURLU, UrlFree> url(curl().url());
  if (!url) return fail("out of memory");
  // Any scheme is read as written; a text without one is not absolute.
  const std::string owned(text);
  if (const CURLUcode rc = curl().url_set(url.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
      rc != CURLUE_OK) {
    return fail(curl().url_strerror(rc));
  }
  AbsoluteUrl out;
  // Each part is read back from the handle, not cut from the input, and the first one that is
  // missing fails the whole parse.
  out.text = TRY(url_part(url.get(), CURLUPART_URL));
  out.scheme = TRY(url_part(url.get(), CURLUPART_SCHEME));
  out.host = TRY(url_part(url.get(), CURLUPART_HOST));
  out.path = TRY(url_part(url.get(), CURLUPART_PATH));
  return out;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "::1" || host == "[::1]") return true;
  // 127.a.b.c with decimal parts of at most three digits.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t digits = 0;
  for (char ch : host) {
    if (ch == '.') {
      if (digits == 0 && parts > 0) return false;
      ++parts;
      digits = 0;
    } else if (ch >= '0' && ch <= '9' && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

bool is_secure_or_loopback(const AbsoluteUrl& url) {
  return url.scheme == "https" || (url.scheme == "http" && is_loopback_host(url.host));
}

}  // namespace tessary::net
