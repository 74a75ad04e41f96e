#include <fmt/core.h>
#include <windows.h>
// After windows.h, which it needs.
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <optional>
#include <string>
#include <vector>

#include "base/path_text.hpp"
#include "platform/os_error.hpp"
#include "platform/unpack_folder.hpp"
#include "platform/windows/file_open.hpp"
#include "platform/windows/wide_text.hpp"

// Windows form: every folder on the way is opened without following a
// reparse point and held open, without delete sharing, while it is used, so
// that none can be swapped for a junction or a link meanwhile. Permission bits
// have no meaning here: files are made writable by the user whatever the
// entry's mode, and set_mode only checks that the folder is there. Links are
// not unpacked: making a symbolic link takes a privilege that a player's
// account does not have, and an archive of ours needs none.

namespace tessary::platform {

namespace {

using windows_io::Found;
using windows_io::UniqueHandle;

Status fail_os(DWORD code) { return std::unexpected(os_error(static_cast<int>(code))); }

// Names that Windows keeps for devices, with or without an extension.
bool is_device_name(std::wstring name) {
  name = name.substr(0, name.find(L'.'));
  std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return std::towupper(c); });
  static const std::array<std::wstring_view, 4> kFixed = {L"CON", L"PRN", L"AUX", L"NUL"};
  if (std::find(kFixed.begin(), kFixed.end(), name) != kFixed.end()) return true;
  return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) && name[3] >= L'0' &&
         name[3] <= L'9';
}

// A component that Windows stores under its own name: no reserved character,
// no trailing dot or blank (the system would drop them), no device name.
bool storable(const std::wstring& part) {
  if (part.empty() || part == L"." || part == L"..") return false;
  if (part.back() == L'.' || part.back() == L' ') return false;
  if (std::any_of(part.begin(), part.end(), [](wchar_t c) {
        return c < 0x20 || std::wstring_view(L"<>:\"|?*\\/").find(c) != std::wstring_view::npos;
      })) {
    return false;
  }
  return !is_device_name(part);
}

std::optional<std::vector<std::wstring>> plain_components(const std::filesystem::path& rel) {
  if (rel.empty() || rel.has_root_path()) return std::nullopt;
  std::vector<std::wstring> parts;
  for (const auto& part : rel) {
    if (!storable(part.native())) return std::nullopt;
    parts.push_back(part.native());
  }
  return parts;
}

std::unexpected<Error> not_plain(const std::filesystem::path& rel) {
  return std::unexpected(Error(fmt::format("not a plain relative path: {}", base::utf8_of(rel))));
}

// Folders held open: shared for reading and writing, never for deleting or
// renaming.
UniqueHandle open_folder(const std::wstring& path) {
  return UniqueHandle(CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// An entry at `path` as it is (a link itself), for reading its kind.
UniqueHandle open_entry(const std::wstring& path, DWORD access) {
  return UniqueHandle(CreateFileW(path.c_str(), access | FILE_READ_ATTRIBUTES, windows_io::kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Removes whatever entry stands at `path` that is not a folder (a folder
// link goes as a folder does, without touching what it points to).
DWORD remove_entry(const std::wstring& path) {
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  if (DeleteFileW(path.c_str())) return 0;
  const DWORD err = GetLastError();
  if (err == ERROR_ACCESS_DENIED && RemoveDirectoryW(path.c_str())) return 0;
  return err;
}

class WindowsUnpackFile final : public UnpackFile {
 public:
  explicit WindowsUnpackFile(UniqueHandle file) : file_(std::move(file)) {}
  Status write(std::string_view bytes) override {
    if (!file_.valid()) return fail_os(ERROR_INVALID_HANDLE);
    if (const DWORD err = windows_io::write_all(file_.get(), bytes); err != 0) return fail_os(err);
    if (!bytes.empty()) skipped_to_end_ = false;
    return {};
  }
  Status skip(std::uint64_t bytes) override {
    if (!file_.valid()) return fail_os(ERROR_INVALID_HANDLE);
    if (bytes == 0) return {};
    if (!sparse_) {
      // Holes then take no disk space; a file system without them writes zeros.
      DWORD returned = 0;
      DeviceIoControl(file_.get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
      sparse_ = true;
    }
    LARGE_INTEGER distance{};
    distance.QuadPart = static_cast<LONGLONG>(std::min<std::uint64_t>(bytes, 0x7fffffffffffffffull));
    if (!SetFilePointerEx(file_.get(), distance, nullptr, FILE_CURRENT)) return std::unexpected(last_os_error());
    skipped_to_end_ = true;
    return {};
  }
  Status close() override {
    if (!file_.valid()) return {};
    DWORD err = 0;
    if (skipped_to_end_ && !SetEndOfFile(file_.get())) err = GetLastError();
    if (!CloseHandle(file_.release()) && err == 0) err = GetLastError();
    if (err != 0) return fail_os(err);
    return {};
  }

 private:
  UniqueHandle file_;
  bool skipped_to_end_ = false;
  bool sparse_ = false;
};

class WindowsUnpackFolder final : public UnpackFolder {
 public:
  WindowsUnpackFolder(UniqueHandle root, std::wstring root_path)
      : root_(std::move(root)), root_path_(std::move(root_path)) {}

  Status create_dirs(const std::filesystem::path& rel) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    auto dir = walk(*parts, parts->size(), true);
    if (!dir) return std::unexpected(std::move(dir.error()));
    return {};
  }

  Result<std::unique_ptr<UnpackFile>> create_file(const std::filesystem::path& rel, std::uint32_t) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    const std::wstring dir = TRY(walk(*parts, parts->size() - 1, false));
    const std::wstring leaf = dir + L"\\" + parts->back();
    std::optional<Found> kind;
    if (const UniqueHandle existing = open_entry(leaf, 0); existing.valid()) kind = windows_io::kind_of(existing.get());
    if (kind == Found::Folder) return std::unexpected(os_error(ERROR_ACCESS_DENIED));
    if (kind && (kind != Found::Regular || (GetFileAttributesW(leaf.c_str()) & FILE_ATTRIBUTE_READONLY) != 0)) {
      // A link, a special file or a read-only file of an earlier entry: the
      // entry takes its place.
      if (const DWORD err = remove_entry(leaf); err != 0) return std::unexpected(os_error(static_cast<int>(err)));
    }
    UniqueHandle file(CreateFileW(leaf.c_str(), GENERIC_WRITE, windows_io::kShareAll, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) return std::unexpected(last_os_error());
    if (windows_io::kind_of(file.get()) != Found::Regular) return std::unexpected(os_error(ERROR_ACCESS_DENIED));
    return std::unique_ptr<UnpackFile>(std::make_unique<WindowsUnpackFile>(std::move(file)));
  }

  Status set_mode(const std::filesystem::path& rel, std::uint32_t) override {
    auto parts = plain_components(rel);
    if (!parts) return not_plain(rel);
    const std::wstring dir = TRY(walk(*parts, parts->size() - 1, false));
    const UniqueHandle entry = open_entry(dir + L"\\" + parts->back(), 0);
    if (!entry.valid()) return std::unexpected(last_os_error());
    return {};
  }

  Status create_symlink(const std::filesystem::path& rel, std::string_view) override {
    if (!plain_components(rel)) return not_plain(rel);
    return fail(fmt::format("links are not unpacked on Windows: {}", base::utf8_of(rel)));
  }

  Status create_hardlink(const std::filesystem::path& rel, const std::filesystem::path& existing) override {
    if (!plain_components(rel)) return not_plain(rel);
    if (!plain_components(existing)) return not_plain(existing);
    return fail(fmt::format("links are not unpacked on Windows: {}", base::utf8_of(rel)));
  }

  bool exists(const std::filesystem::path& rel) override {
    auto parts = plain_components(rel);
    if (!parts) return false;
    auto dir = walk(*parts, parts->size() - 1, false);
    if (!dir) return false;
    return open_entry(*dir + L"\\" + parts->back(), 0).valid();
  }

 private:
  // The full path of the folder made of the first `count` components, each
  // opened without following a link (and created when `create` is set) and
  // held open until another folder is walked to.
  Result<std::wstring> walk(const std::vector<std::wstring>& parts, std::size_t count, bool create) {
    std::wstring path = root_path_;
    for (std::size_t i = 0; i < count; ++i) path += L"\\" + parts[i];
    if (count == 0) return path;
    if (!held_.empty() && held_path_ == path) return path;
    std::vector<UniqueHandle> held;
    std::wstring at = root_path_;
    for (std::size_t i = 0; i < count; ++i) {
      at += L"\\" + parts[i];
      UniqueHandle folder = open_folder(at);
      if (!folder.valid() && create && GetLastError() == ERROR_FILE_NOT_FOUND) {
        if (!CreateDirectoryW(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
          return std::unexpected(last_os_error());
        }
        folder = open_folder(at);
      }
      if (!folder.valid()) return std::unexpected(last_os_error());
      switch (windows_io::kind_of(folder.get())) {
        case Found::Folder:
          break;
        case Found::Link:
          return std::unexpected(os_error(ERROR_CANT_RESOLVE_FILENAME));
        default:
          return std::unexpected(os_error(ERROR_DIRECTORY));
      }
      held.push_back(std::move(folder));
    }
    held_ = std::move(held);
    held_path_ = path;
    return path;
  }

  UniqueHandle root_;
  std::wstring root_path_;
  std::vector<UniqueHandle> held_;
  std::wstring held_path_;
};

}  // namespace

Result<std::unique_ptr<UnpackFolder>> open_unpack_folder(const std::filesystem::path& root) {
  // The root itself may be reached through links; its final path is where
  // everything below is walked from.
  UniqueHandle folder(CreateFileW(windows_io::long_path(root).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder.valid()) return std::unexpected(last_os_error());
  if (windows_io::kind_of(folder.get()) != Found::Folder) return std::unexpected(os_error(ERROR_DIRECTORY));
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(folder.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::unexpected(last_os_error());
    if (n < buffer.size()) {
      std::wstring path(buffer.data(), n);
      if (!path.starts_with(LR"(\\?\)")) path = windows_io::long_path(std::filesystem::path(path));
      while (path.size() > 4 && path.back() == L'\\') path.pop_back();
      return std::unique_ptr<UnpackFolder>(std::make_unique<WindowsUnpackFolder>(std::move(folder), std::move(path)));
    }
    buffer.resize(n + 1);
  }
}

}  // namespace tessary::platform
