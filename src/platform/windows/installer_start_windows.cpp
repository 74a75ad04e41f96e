#include "platform/installer_start.hpp"

#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include "platform/os_error.hpp"
#include "platform/windows/process_start.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

using windows_io::command_line;
using windows_io::from_wide;
using windows_io::to_wide;

namespace {

// msiexec from the system's own folder, never one found elsewhere on PATH.
std::string system_msiexec() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return "msiexec.exe";
  return from_wide(std::wstring(folder, n) + L"\\msiexec.exe");
}

}  // namespace

// Through the shell, which asks for the administrator's consent when the
// installer's manifest wants it (CreateProcessW would refuse such a program).
Result<std::optional<long>> start_installer(const ProcessCommand& command) {
  const std::wstring program = to_wide(command.program == "msiexec.exe" ? system_msiexec() : command.program);
  const std::wstring line = command_line(ProcessCommand{"", command.args});
  // The line begins with the quoted empty program name and a blank.
  const std::wstring parameters = line.substr(3);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof(run);
  run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  run.lpVerb = L"open";
  run.lpFile = program.c_str();
  run.lpParameters = parameters.c_str();
  run.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&run) != FALSE;
  const DWORD err = started ? 0 : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return std::unexpected(os_error(static_cast<int>(err)));
  std::optional<long> pid;
  if (run.hProcess != nullptr) {
    if (const DWORD id = GetProcessId(run.hProcess); id != 0) pid = static_cast<long>(id);
    CloseHandle(run.hProcess);
  }
  return pid;
}

}  // namespace tessary::platform
