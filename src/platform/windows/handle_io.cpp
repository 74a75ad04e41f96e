/*
 * Low-level helpers that own Windows handles, pass them to C runtime descriptors and move bytes
 * through them. Once descriptor_of succeeds, the descriptor owns the handle, so it is closed
 * through close_descriptor alone. The read and write loops return system codes, with 0 for
 * success.
 */
#include "platform/windows/handle_io.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>

namespace tessary::platform::windows_io {

void UniqueHandle::reset(HANDLE next) {
  if (valid()) CloseHandle(handle_);
  handle_ = next;
}

int descriptor_of(UniqueHandle handle) {
  if (!handle.valid()) return -1;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
  // Released only on success; otherwise the parameter's destructor closes the handle.
  if (fd >= 0) handle.release();
  return fd;
}

HANDLE handle_of(int descriptor) {
  if (descriptor < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
}

DWORD close_descriptor(int descriptor) {
  if (descriptor < 0) return 0;
  // _close closes the handle too; its failure reports no system code.
  return _close(descriptor) == 0 ? 0 : ERROR_INVALID_HANDLE;
}

DWORD write_all(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit length, so 3 GiB goes out in at least three pieces of up to 1 GiB.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), piece, &written, nullptr)) return GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

DWORD append_all(HANDLE handle, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), DWORD{1} << 30));
    // Both offsets all ones: at the end of the file, as the file system finds it.
    OVERLAPPED at_end{};
    at_end.Offset = 0xffffffff;
    at_end.OffsetHigh = 0xffffffff;
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), piece, &written, &at_end)) return GetLastError();
    bytes.remove_prefix(written);
  }
  return 0;
}

DWORD read_at_most(HANDLE handle, std::size_t limit, std::string& out) {
  char buf[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(handle, buf, sizeof buf, &n, nullptr)) {
      const DWORD err = GetLastError();
      return err == ERROR_BROKEN_PIPE || err == ERROR_HANDLE_EOF ? 0 : err;
    }
    if (n == 0) return 0;
    // Checked before appending, and counting what out already held. With a limit of 100000, 65536
    // bytes held and 40000 just read, the sum 105536 is refused and out keeps its 65536.
    if (out.size() + n > limit) return kMoreThanLimit;
    out.append(buf, n);
  }
}

std::wstring folder_of(const std::wstring& path) {
  const auto slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  // Both separators count, and the last one is dropped: C:\a/b.txt gives C:\a.
  return path.substr(0, slash);
}

}  // namespace tessary::platform::windows_io
