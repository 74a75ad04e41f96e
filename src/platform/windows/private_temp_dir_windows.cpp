#include <fmt/core.h>
#include <fmt/xchar.h>
#include <windows.h>

#include <random>
#include <string>

#include "base/path_text.hpp"
#include "platform/os_error.hpp"
#include "platform/private_temp_dir.hpp"
#include "platform/windows/file_open.hpp"
#include "platform/windows/private_folder_security.hpp"
#include "platform/windows/user_identity.hpp"
#include "platform/windows/wide_text.hpp"

// A folder is made with an access list of its own, whatever the temporary
// folder is (TMP may name a folder that other users can write).

namespace tessary::platform {

namespace {

// The user's temporary folder as the system names it (TMP, TEMP,
// USERPROFILE, then the Windows folder). One longer than a path may be is
// refused rather than replaced by another folder, which might not be the
// user's alone.
Result<std::filesystem::path> temp_base() {
  wchar_t buffer[MAX_PATH + 2];
  const DWORD n = GetTempPathW(MAX_PATH + 2, buffer);
  // The system says so by the length it would need, or (wine) by its error.
  if (n > MAX_PATH + 1 || (n == 0 && GetLastError() == ERROR_FILENAME_EXCED_RANGE)) {
    return fail(fmt::format("the temporary folder's path is too long (more than {} characters)", MAX_PATH));
  }
  if (n == 0) return fail("the temporary folder cannot be found", last_os_error());
  return windows_io::path_from_wide(std::wstring_view(buffer, n));
}

}  // namespace

Result<std::filesystem::path> create_private_temp_dir(std::string_view prefix) {
  const auto base = TRY(temp_base());
  auto security = TRY(windows_io::PrivateFolderSecurity::make());
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::uint32_t ending = random();
    auto dir = base / (std::string(prefix) + fmt::format("{:08x}", ending));
    // CreateDirectoryW makes a new folder or fails; it never takes an existing one.
    if (CreateDirectoryW(windows_io::long_path(dir).c_str(), security.attributes())) return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return std::unexpected(last_os_error());
  }
  return std::unexpected(os_error(ERROR_ALREADY_EXISTS));
}

std::vector<std::filesystem::path> own_private_temp_dirs(std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  const auto base = temp_base();
  if (!base) return found;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(*base, ec), end; !ec && it != end; it.increment(ec)) {
    if (!base::utf8_of(it->path().filename()).starts_with(prefix)) continue;
    const windows_io::UniqueHandle dir = windows_io::open_no_follow(it->path(), READ_CONTROL, OPEN_EXISTING);
    if (!dir.valid() || windows_io::kind_of(dir.get()) != windows_io::Found::Folder) continue;
    if (!windows_io::same_sid(windows_io::owner_of(dir.get(), SE_FILE_OBJECT), windows_io::current_user_sid())) {
      continue;
    }
    found.push_back(it->path());
  }
  return found;
}

}  // namespace tessary::platform
