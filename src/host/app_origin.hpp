#pragma once

#include <string_view>

namespace tessary::host {

// The origin from which both windows load the page. WebKitGTK serves no "http"
// from memory, so the page lives under a scheme of our own, registered as
// secure and CORS-enabled.
inline constexpr std::string_view kAppScheme = "tessary";
inline constexpr std::string_view kAppOrigin = "tessary://localhost";
// The entry page: the bare root of the origin.
inline constexpr std::string_view kAppRootUrl = "tessary://localhost/";

// Whether an address lies in the app origin: the bare origin, or the origin
// followed by a path, query or fragment (never another host or port that
// merely begins like it).
constexpr bool is_app_url(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  const std::string_view rest = url.substr(kAppOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace tessary::host
