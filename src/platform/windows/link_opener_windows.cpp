#include <fmt/format.h>
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/link_opener.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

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

// The shell hands the address to the user's browser.
Status open_link(std::string_view address) {
  if (!openable(address)) return fail(fmt::format("only http and https addresses are opened: {}", address));
  const std::wstring wide = windows_io::to_wide(address);
  // The shell may hand the address on through COM, which wants the calling
  // thread to have it set up.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  // Values up to 32 are errors; most of them are the system's error codes.
  if (result <= 32) return std::unexpected(os_error(result == 0 ? ERROR_OUTOFMEMORY : static_cast<int>(result)));
  return {};
}

}  // namespace tessary::platform
