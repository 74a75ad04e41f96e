#pragma once

#include <string>
#include <string_view>

namespace tessary::base {

// The UTF-8 text lower-cased character by character with the C++ library's
// Unicode case tables (the "C.UTF-8" locale), so "ДЖ" gives "дж" and "Forge"
// gives "forge". Bytes that are not well-formed UTF-8 are kept as they are.
std::string lower_unicode(std::string_view text);

}  // namespace tessary::base
