/*
 * Opens files without following links and answers questions about open handles: what kind of thing
 * they are, which file, and how large. The questions go to the handle, not the path, so the
 * answers stay about the file that was opened even if its name is reused.
 */
#include "platform/windows/file_open.hpp"

#include "platform/windows/wide_text.hpp"

namespace tessary::platform::windows_io {

Found kind_of(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof(tag))) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) return Found::Other;
    tag.FileAttributes = info.dwFileAttributes;
  }
  // Asked before the folder bit, because a junction carries both bits and must count as a link.
  if ((tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return Found::Link;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Found::Folder;
  if (GetFileType(handle) != FILE_TYPE_DISK) return Found::Other;
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return Found::Other;
  return Found::Regular;
}

// Reading attributes is added to whatever access is asked for, so a caller that passes 0 can still
// query the handle.
UniqueHandle open_no_follow(const std::filesystem::path& path, DWORD access, DWORD disposition, DWORD attributes,
                            DWORD share) {
  // Backup semantics let a folder be opened too, so that it can be told apart.
  return UniqueHandle(CreateFileW(long_path(path).c_str(), access | FILE_READ_ATTRIBUTES, share, nullptr, disposition,
                                  attributes | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

bool identity_of(HANDLE handle, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity.volume = info.dwVolumeSerialNumber;
  // The index comes in two 32-bit halves: high 1 and low 2 give 0x100000002.
  identity.index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

bool size_of(HANDLE handle, ULONGLONG& size) {
  LARGE_INTEGER value{};
  if (!GetFileSizeEx(handle, &value)) return false;
  size = static_cast<ULONGLONG>(value.QuadPart);
  return true;
}

}  // namespace tessary::platform::windows_io
