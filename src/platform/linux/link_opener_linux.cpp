#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/child_process.hpp"
#include "platform/link_opener.hpp"

namespace tessary::platform {

namespace {

// Whether the address is http or https (the scheme in any case) with
// something after "//", and holds only visible characters.
bool openable(std::string_view address) {
  constexpr std::array<std::string_view, 2> kSchemes = {"http://", "https://"};
  const bool scheme = std::any_of(kSchemes.begin(), kSchemes.end(), [&](std::string_view prefix) {
    return address.size() > prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), address.begin(),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(b)) == a; });
  });
  return scheme && std::all_of(address.begin(), address.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte > 0x20 && byte != 0x7f;
         });
}

}  // namespace

Status open_link(std::string_view address) {
  if (!openable(address)) return fail(fmt::format("only http and https addresses are opened: {}", address));
  // The handler is reaped by the child watch once it ends.
  TRY(spawn_detached(ProcessCommand{"xdg-open", {std::string(address)}}));
  return {};
}

}  // namespace tessary::platform
