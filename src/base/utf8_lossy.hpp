#pragma once

#include <string>
#include <string_view>

namespace tessary::base {

// The bytes as UTF-8 text: each maximal ill-formed sequence becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace tessary::base
