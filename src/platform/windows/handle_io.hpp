#pragma once

#include <windows.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::platform::windows_io {

// A handle closed when the object goes (or is reset); moved, never copied.
// Both null and INVALID_HANDLE_VALUE count as no handle.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = other.release();
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE handle = handle_;
    handle_ = nullptr;
    return handle;
  }
  void reset(HANDLE next = nullptr);

 private:
  HANDLE handle_ = nullptr;
};

// The sharing every file of the launcher is opened with: others may read,
// write, rename and delete it meanwhile, as the game and the console do.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The platform's classes keep a C runtime descriptor, which owns the handle
// (closing it closes the handle). -1 when none could be made; the handle is
// then closed.
int descriptor_of(UniqueHandle handle);
// The handle behind a descriptor; INVALID_HANDLE_VALUE for none.
HANDLE handle_of(int descriptor);
// Closes the descriptor and its handle; a negative one is passed over.
// 0 or the system's error code.
DWORD close_descriptor(int descriptor);

// Writes all of `bytes`; 0 or the system's error code.
DWORD write_all(HANDLE handle, std::string_view bytes) noexcept;

// Writes all of `bytes` at the end of the file, each piece as one write that
// the file system puts after whatever anyone else appended; 0 or the system's
// error code.
DWORD append_all(HANDLE handle, std::string_view bytes) noexcept;

// Appends what is left to read to `out`, keeping `out` at most `limit` bytes;
// -1 (as DWORD) when there is more, else 0 or the system's error code. A pipe
// whose writers have all gone counts as its end.
DWORD read_at_most(HANDLE handle, std::size_t limit, std::string& out);
inline constexpr DWORD kMoreThanLimit = static_cast<DWORD>(-1);

// The folder a path names its file in ("." for a bare name).
std::wstring folder_of(const std::wstring& path);

}  // namespace tessary::platform::windows_io
