/*
 * Describes the first processor from two registry texts and counts the processors this process may
 * run on; either answer is empty when the system does not give it.
 */
#include <windows.h>

#include <bit>
#include <vector>

#include "platform/processor_info.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

constexpr const wchar_t* kFirstProcessor = LR"(HARDWARE\DESCRIPTION\System\CentralProcessor\0)";

std::optional<std::wstring> registry_text(const wchar_t* value) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kFirstProcessor, value, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return std::nullopt;
  }
  // The size is in bytes and counts the closing null: 20 bytes make 10 characters plus one spare,
  // so 22 bytes are offered. A value that outgrows this between the two calls makes the second one
  // fail.
  std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1);
  bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (RegGetValueW(HKEY_LOCAL_MACHINE, kFirstProcessor, value, RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Stops at the first null, which leaves the spare characters out; a text of blanks alone counts
  // as missing.
  std::wstring text(buffer.data());
  while (!text.empty() && text.back() == L' ') text.pop_back();
  if (text.empty()) return std::nullopt;
  return text;
}

}  // namespace

// The system builds its processor identifier the same way: the first
// processor's identifier, a comma and its vendor.
std::optional<std::string> processor_description() {
  const auto identifier = registry_text(L"Identifier");
  const auto vendor = registry_text(L"VendorIdentifier");
  if (!identifier || !vendor) return std::nullopt;
  return windows_io::from_wide(*identifier + L", " + *vendor);
}

std::optional<unsigned> available_processor_count() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask)) return std::nullopt;
  // One bit stands for one processor: a mask of 0x0F gives 4.
  const int count = std::popcount(static_cast<std::uint64_t>(process_mask));
  if (count <= 0) return std::nullopt;
  return static_cast<unsigned>(count);
}

}  // namespace tessary::platform
