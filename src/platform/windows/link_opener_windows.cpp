#include <fmt/core.h>
#include <windows.h>
// After windows.h, which it needs.
#include <objbase.h>
#include <shellapi.h>

#include "platform/link_opener.hpp"
#include "platform/os_error.hpp"
#include "platform/windows/shell_execute.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

// The system's error for what ShellExecuteW answered (up to 32): most of its
// SE_ERR_ codes are the system's error codes of the same value, but not the
// missing or incomplete association, which would read as other errors.
Error shell_error(long long result) {
  if (result == 0) return os_error(ERROR_OUTOFMEMORY);
  if (result == SE_ERR_NOASSOC || result == SE_ERR_ASSOCINCOMPLETE) return os_error(ERROR_NO_ASSOCIATION);
  return os_error(static_cast<int>(result));
}

}  // namespace

// The shell hands the address to the user's browser; its answer is the
// hand-over's outcome.
Status open_link(std::string_view address, LinkHandled handled, std::chrono::milliseconds) {
  if (!openable(address)) return fail(fmt::format("only http and https addresses are opened: {}", address));
  windows_io::ShellExecuteCall call;
  call.verb = L"open";
  call.file = windows_io::to_wide(address);
  call.show = SW_SHOWNORMAL;
  // The shell may hand the address on through COM, which wants the calling
  // thread to have it set up.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const long long result = windows_io::shell()->execute(call);
  if (SUCCEEDED(com)) CoUninitialize();
  if (result <= 32) return std::unexpected(shell_error(result));
  if (handled) handled({});
  return {};
}

}  // namespace tessary::platform
