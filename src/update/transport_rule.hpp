#pragma once

#include <string_view>

#include "base/error.hpp"

namespace tessary::update {

// The rule of every update request, the feed's first included: https, or
// plain http to a loopback address (the sample network), where the signature
// still decides. Fails with "insecure protocol: {url} is not https" for any
// other URL and for one that cannot be read, before anything is sent.
Status require_secure_transport(std::string_view url);

}  // namespace tessary::update
