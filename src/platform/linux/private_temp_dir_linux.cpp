/*
 * Makes private folders under the system's temporary folder and lists those that the current user
 * owns, matching them by name prefix.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "platform/os_error.hpp"
#include "platform/private_temp_dir.hpp"

namespace tessary::platform {

namespace {

std::filesystem::path temp_base() {
  std::error_code ec;
  auto base = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : base;
}

}  // namespace

Result<std::filesystem::path> create_private_temp_dir(std::string_view prefix) {
  const auto base = temp_base();
  // The six X are replaced in place by mkdtemp, so `name` holds the real path afterwards; this
  // needs a writable string.
  std::string name = (base / (std::string(prefix) + "XXXXXX")).string();
  // mkdtemp makes a new folder of mode 0700 or fails; it never takes an existing one.
  if (mkdtemp(name.data()) == nullptr) return std::unexpected(last_os_error());
  return std::filesystem::path(name);
}

std::vector<std::filesystem::path> own_private_temp_dirs(std::string_view prefix) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // An error while listing ends the loop, and the folders found so far are still returned.
  for (std::filesystem::directory_iterator it(temp_base(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix)) continue;
    struct stat st {};
    // lstat does not follow links, so a symbolic link to a folder is skipped, as is an entry that
    // vanished meanwhile.
    if (lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    found.push_back(it->path());
  }
  return found;
}

}  // namespace tessary::platform
