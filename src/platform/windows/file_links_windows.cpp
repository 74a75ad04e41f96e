#include <windows.h>

#include "platform/file_links.hpp"
#include "platform/windows/wide_text.hpp"

namespace tessary::platform {

namespace {

constexpr auto kFailed = static_cast<std::uintmax_t>(-1);

std::error_code system_error_code(DWORD code) { return {static_cast<int>(code), std::system_category()}; }

bool is_not_found(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// A name's own attributes: a reparse point's are those of the point, not of
// what it leads to.
std::filesystem::file_type type_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::filesystem::file_type::symlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::filesystem::file_type::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return std::filesystem::file_type::unknown;
  return std::filesystem::file_type::regular;
}

// Removes the name whose attributes are `attributes`. A folder that is no
// reparse point is emptied first; a reparse point to a folder (a junction, a
// folder link) is removed as a folder, which takes the point and leaves what
// it leads to.
std::uintmax_t remove_entry(const std::filesystem::path& path, DWORD attributes, std::error_code& ec) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  std::uintmax_t removed = 0;
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileExW(windows_io::long_path(path / L"*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
      ec = system_error_code(GetLastError());
      return kFailed;
    }
    while (true) {
      const std::wstring_view name(found.cFileName);
      if (name != L"." && name != L"..") {
        const std::uintmax_t inner = remove_entry(path / windows_io::path_from_wide(name), found.dwFileAttributes, ec);
        if (inner == kFailed) {
          FindClose(search);
          return kFailed;
        }
        removed += inner;
      }
      if (!FindNextFileW(search, &found)) {
        const DWORD code = GetLastError();
        FindClose(search);
        if (code == ERROR_NO_MORE_FILES) break;
        ec = system_error_code(code);
        return kFailed;
      }
    }
  }
  const std::wstring name = windows_io::long_path(path);
  if (!(folder ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str()))) {
    ec = system_error_code(GetLastError());
    return kFailed;
  }
  return removed + 1;
}

}  // namespace

std::filesystem::file_type entry_type(const std::filesystem::path& path, std::error_code& ec) noexcept {
  ec.clear();
  const DWORD attributes = GetFileAttributesW(windows_io::long_path(path).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return type_of(attributes);
  const DWORD code = GetLastError();
  ec = system_error_code(code);
  return is_not_found(code) ? std::filesystem::file_type::not_found : std::filesystem::file_type::none;
}

// The listing's own type there follows junctions: the name is looked at.
std::filesystem::file_type entry_type(const std::filesystem::directory_entry& entry, std::error_code& ec) noexcept {
  return entry_type(entry.path(), ec);
}

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
  ec.clear();
  const DWORD attributes = GetFileAttributesW(windows_io::long_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (is_not_found(code)) return 0;
    ec = system_error_code(code);
    return kFailed;
  }
  return remove_entry(path, attributes, ec);
}

}  // namespace tessary::platform
