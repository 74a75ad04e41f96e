#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessary::net {

// The path of an absolute URL (any scheme), percent-encoded as the URL parser
// writes it, dot segments resolved: "https://h/builds/main/" gives
// "/builds/main/", "https://h" gives "/". None when the text does not parse as
// an absolute URL.
std::optional<std::string> url_path(std::string_view url);

}  // namespace tessary::net
