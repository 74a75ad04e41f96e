/*
 * Reads and changes the process's environment variables, and finds the program's folder and the
 * current one. Changes go through one helper that keeps the system's variable and the C runtime's
 * copy together and then notes the change; reads ask the system alone. Names or values the system
 * cannot hold are dropped silently on a change and read as unset.
 */
#include <stdlib.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/environment.hpp"
#include "platform/environment_generation.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

using windows_io::from_wide;
using windows_io::to_wide;

// A name the system can hold: not empty, no "=" after its first character and
// no NUL; a value without NUL.
bool storable_name(std::string_view name) {
  // The search for "=" starts at index 1, so "=C:" passes while "A=B" does not.
  return !name.empty() && name.find('\0') == std::string_view::npos && name.find('=', 1) == std::string_view::npos;
}
bool storable_value(std::string_view value) { return value.find('\0') == std::string_view::npos; }

// The system's variable and the C runtime's copy (which getenv reads) change
// together. The runtime cannot hold an empty value; the system can.
void store(std::string_view name, std::optional<std::string_view> value) {
  const std::wstring wide_name = to_wide(name);
  if (!value) {
    SetEnvironmentVariableW(wide_name.c_str(), nullptr);
    _wputenv_s(wide_name.c_str(), L"");
    note_environment_change();
    return;
  }
  const std::wstring wide_value = to_wide(*value);
  // An empty value leaves the runtime's copy unset rather than stale.
  _wputenv_s(wide_name.c_str(), wide_value.c_str());
  // Comes after the runtime's call, which for an empty value removes the variable from the
  // system's environment too; this puts it back as set but empty.
  SetEnvironmentVariableW(wide_name.c_str(), wide_value.c_str());
  note_environment_change();
}

}  // namespace

std::optional<std::string> get_env(std::string_view name) {
  if (!storable_name(name)) return std::nullopt;
  const std::wstring wide_name = to_wide(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    // An empty value also gives length 0, so an older "not found" left in the last error would
    // make it look unset.
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(wide_name.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    // On success the length leaves out the closing NUL; when the buffer is too small it counts it.
    // A value of 256 characters gives 257, the buffer grows to 258 and the next round reads 256.
    // The loop also covers a value that grows between two calls.
    if (n < buffer.size()) return from_wide(std::wstring_view(buffer.data(), n));
    buffer.resize(n + 1);
  }
}

void set_env(std::string_view name, std::string_view value) {
  if (storable_name(name) && storable_value(value)) store(name, value);
}

// A variable set to an empty value counts as set and is kept.
void set_env_if_unset(std::string_view name, std::string_view value) {
  if (!get_env(name)) set_env(name, value);
}

void unset_env(std::string_view name) {
  if (storable_name(name)) store(name, std::nullopt);
}

std::optional<std::filesystem::path> executable_dir() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    // A length equal to the buffer's means the path was cut. The buffer doubles from 260 up to
    // 33280, and a path still cut there gives nothing.
    if (n < buffer.size()) {
      const auto exe = windows_io::path_from_wide(std::wstring_view(buffer.data(), n));
      if (!exe.is_absolute()) return std::nullopt;
      return exe.parent_path();
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::filesystem::path> current_dir() {
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed == 0) return std::nullopt;
  std::vector<wchar_t> buffer(needed);
  const DWORD n = GetCurrentDirectoryW(needed, buffer.data());
  // The first call's length counts the closing NUL, the second's does not. A result that is not
  // smaller means the folder changed to a longer one in between, and the buffer holds no path.
  if (n == 0 || n >= needed) return std::nullopt;
  return windows_io::path_from_wide(std::wstring_view(buffer.data(), n));
}

}  // namespace tessary::platform
