/*
 * Turns Windows error codes into Error values that carry the system's message and the number, on
 * an English system "Access is denied. (os error 5)" for 5, and tells which codes stand for
 * certain conditions.
 */
#include <fmt/core.h>
#include <windows.h>

#include "platform/os_error.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

Error os_error(int code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own memory in buffer, hence the cast
  // and LocalFree. No arguments are given, so placeholders such as %1 stay as text.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(code), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::wstring message = length > 0 && buffer != nullptr ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr) LocalFree(buffer);
  // The system's messages end with a line break.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.pop_back();
  }
  std::string text = message.empty() ? fmt::format("Unknown error {}", code) : windows_io::from_wide(message);
  return Error::system(fmt::format("{} (os error {})", text, code), code);
}

// Call it before another system call can change the thread's last error.
Error last_os_error() { return os_error(static_cast<int>(GetLastError())); }

int not_a_directory_code() { return ERROR_DIRECTORY; }

bool is_file_in_use_code(int code) { return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION; }

}  // namespace tessary::platform
