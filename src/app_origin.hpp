#pragma once

#include <string_view>

namespace tessary {

// The origin from which both windows load the page. WebKitGTK serves no "http"
// from memory, so the page lives under a scheme of our own, registered as
// secure and CORS-enabled.
inline constexpr std::string_view kAppScheme = "tessary";
inline constexpr std::string_view kAppOrigin = "tessary://localhost";
// The entry page: the bare root of the origin.
inline constexpr std::string_view kAppRootUrl = "tessary://localhost/";

}  // namespace tessary
