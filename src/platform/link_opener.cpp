/*
 * Judges an address by its scheme prefix and then byte by byte, without parsing the rest of the
 * URL.
 */
#include "platform/link_opener.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace tessary::platform {

bool openable(std::string_view address) {
  constexpr std::array<std::string_view, 2> kSchemes = {"http://", "https://"};
  const bool scheme = std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view prefix) {
    return address.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), address.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
  });
  return scheme && std::all_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Compared unsigned, so bytes from 0x80 up, as in UTF-8 letters, pass.
    return byte > 0x20 && byte != 0x7f;
  });
}

}  // namespace tessary::platform
