#pragma once

#include <windows.h>

#include <filesystem>

#include "platform/windows/handle_io.hpp"

namespace tessary::platform::windows_io {

// What was found at a name opened without following it.
enum class Found { Regular, Folder, Link, Other };

// What a handle is: a reparse point (a symbolic link, a junction, a mount
// point) counts as a link whatever it points to; Other when the system cannot
// tell.
Found kind_of(HANDLE handle);

// Opens `path` without following a reparse point at its name (the open takes
// the link itself), shared as `share` says (for reading, writing and deleting
// unless told otherwise), never inherited. `disposition` as CreateFileW takes
// it. The handle, or an invalid one with the system's error left in
// GetLastError.
UniqueHandle open_no_follow(const std::filesystem::path& path, DWORD access, DWORD disposition,
                            DWORD attributes = FILE_ATTRIBUTE_NORMAL, DWORD share = kShareAll);

// The volume and file index of an open file, together naming it.
struct FileIdentity {
  DWORD volume = 0;
  ULONGLONG index = 0;
  bool operator==(const FileIdentity&) const = default;
};
bool identity_of(HANDLE handle, FileIdentity& identity);

// The file's size; false when the system cannot tell.
bool size_of(HANDLE handle, ULONGLONG& size);

}  // namespace tessary::platform::windows_io
