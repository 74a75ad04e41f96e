#include <windows.h>

#include <string>
#include <vector>

#include "platform/startup_environment.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

// The system keeps no copy of the environment the process started with: this
// one is taken while the program's statics are made, before main runs and so
// before any `.env` file or other change.
std::vector<std::wstring> take_environment() {
  std::vector<std::wstring> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (block == nullptr) return entries;
  for (const wchar_t* entry = block; *entry != L'\0'; entry += std::wcslen(entry) + 1) entries.emplace_back(entry);
  FreeEnvironmentStringsW(block);
  return entries;
}

const std::vector<std::wstring>& startup_environment() {
  static const std::vector<std::wstring> entries = take_environment();
  return entries;
}

// Taken at start-up, not on the first question.
[[maybe_unused]] const bool taken_early = !startup_environment().empty();

}  // namespace

std::optional<std::string> get_startup_env(std::string_view name) {
  const std::wstring wide = windows_io::to_wide(name);
  if (wide.empty()) return std::nullopt;
  for (const std::wstring& entry : startup_environment()) {
    // Names are compared as the system compares them, without regard to case.
    if (entry.size() > wide.size() && entry[wide.size()] == L'=' &&
        CompareStringOrdinal(entry.data(), static_cast<int>(wide.size()), wide.data(), static_cast<int>(wide.size()),
                             TRUE) == CSTR_EQUAL) {
      return windows_io::from_wide(std::wstring_view(entry).substr(wide.size() + 1));
    }
  }
  return std::nullopt;
}

}  // namespace tessary::platform
