#include "platform/windows/installer_handover.hpp"

#include <fmt/format.h>
#include <windows.h>

#include <algorithm>
#include <cctype>

#include "platform/windows/file_open.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform::windows_io {

namespace {

bool ends_with_extension(const std::filesystem::path& path, std::string_view extension) {
  std::string actual = path.extension().string();
  std::transform(actual.begin(), actual.end(), actual.begin(), [](unsigned char c) { return std::tolower(c); });
  return actual == extension;
}

// msiexec from the system's own folder, never one found elsewhere on PATH.
std::string system_msiexec() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetSystemDirectoryW(folder, MAX_PATH);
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
  const UniqueHandle file = open_no_follow(installer, 0, OPEN_EXISTING);
  if (!file.valid() || kind_of(file.get()) != Found::Regular) return not_fitting();
  const std::filesystem::path absolute = std::filesystem::absolute(installer);
  if (msi) return ProcessCommand{system_msiexec(), {"/i", absolute.string(), "/passive", "/norestart"}};
  return ProcessCommand{absolute.string(), {"/S"}};
}

Status start_installer(const std::filesystem::path& installer, std::string_view bundle_type) {
  const ProcessCommand command = TRY(installer_command(installer, bundle_type));
  TRY(spawn_detached(command));
  return {};
}

}  // namespace tessary::platform::windows_io
