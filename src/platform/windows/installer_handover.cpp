/*
 * Turns a downloaded installer and its bundle type into a command, then launches it through the
 * Windows shell. start_installer gets its command from installer_command, so nothing is started
 * unless the type, extension and kind of file fit together. It does not wait for the installer to
 * finish.
 */
#include "platform/windows/installer_handover.hpp"

#include <fmt/format.h>
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>

#include "platform/os_error.hpp"
#include "platform/windows/file_open.hpp"
#include "platform/windows/process_start.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform::windows_io {

namespace {

bool ends_with_extension(const std::filesystem::path& path, std::string_view extension) {
  std::string actual = path.extension().string();
  // Lowercased so that Setup.MSI also fits an msi bundle; the extension passed in must already be
  // lower case.
  std::transform(actual.begin(), actual.end(), actual.begin(), [](unsigned char c) { return std::tolower(c); });
  return actual == extension;
}

// msiexec from the system's own folder, never one found elsewhere on PATH.
std::string system_msiexec() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
  // When the buffer is too small the call returns the size it needs, so a result of MAX_PATH or
  // more means the folder was not written.
  if (n == 0 || n >= MAX_PATH) return "msiexec.exe";
  return from_wide(std::wstring(folder, n) + L"\\msiexec.exe");
}

}  // namespace

Result<ProcessCommand> installer_command(const std::filesystem::path& installer, std::string_view bundle_type) {
  auto not_fitting = [&] {
    return fail(fmt::format("the installer {} is not a {} bundle", installer.string(), bundle_type));
  };
  const bool msi = bundle_type == "msi";
  const bool nsis = bundle_type == "nsis";
  if ((!msi && !nsis) || !ends_with_extension(installer, msi ? ".msi" : ".exe")) return not_fitting();
  // Access 0 is enough to ask what the name stands for without reading the file.
  const UniqueHandle file = open_no_follow(installer, 0, OPEN_EXISTING);
  if (!file.valid() || kind_of(file.get()) != Found::Regular) return not_fitting();
  // Made absolute so that the command does not depend on the current folder of the process that
  // runs it.
  const std::filesystem::path absolute = std::filesystem::absolute(installer);
  if (msi) return ProcessCommand{system_msiexec(), {"/i", absolute.string(), "/passive", "/norestart"}};
  return ProcessCommand{absolute.string(), {"/S"}};
}

// Through the shell, which asks for the administrator's consent when the
// installer's manifest wants it (CreateProcessW would refuse such a program).
Status start_installer(const std::filesystem::path& installer, std::string_view bundle_type) {
  const ProcessCommand command = TRY(installer_command(installer, bundle_type));
  const std::wstring program = to_wide(command.program);
  const std::wstring line = command_line(ProcessCommand{"", command.args});
  // The line begins with the quoted empty program name and a blank.
  const std::wstring parameters = line.substr(3);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW run{};
  run.cbSize = sizeof(run);
  // NOASYNC makes the call complete the launch before it returns, since the calling thread may end
  // soon after. NO_UI suppresses the shell's error box; the failure is returned instead.
  run.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  run.lpVerb = L"open";
  run.lpFile = program.c_str();
  run.lpParameters = parameters.c_str();
  run.nShow = SW_SHOWNORMAL;
  const bool started = ShellExecuteExW(&run) != FALSE;
  // Read before CoUninitialize, which may change the last error.
  const DWORD err = started ? 0 : GetLastError();
  // Balances only a successful CoInitializeEx, which includes S_FALSE for a thread already
  // initialised. If the thread has another threading model the call fails and there is nothing to
  // undo.
  if (SUCCEEDED(com)) CoUninitialize();
  if (!started) return std::unexpected(os_error(static_cast<int>(err)));
  return {};
}

}  // namespace tessary::platform::windows_io
