#include "platform/file_links.hpp"

namespace tessary::platform {

// The C++ library here looks at a link itself and never enters one while it
// removes a tree.

std::filesystem::file_type entry_type(const std::filesystem::path& path, std::error_code& ec) noexcept {
  return std::filesystem::symlink_status(path, ec).type();
}

std::filesystem::file_type entry_type(const std::filesystem::directory_entry& entry, std::error_code& ec) noexcept {
  // The listing's type, where the file system gave one: is_symlink, then
  // is_regular_file and is_directory of a name that is no link, read it
  // without a look of their own. symlink_status always looks again.
  ec.clear();
  if (entry.is_symlink(ec)) return std::filesystem::file_type::symlink;
  if (!ec && entry.is_regular_file(ec)) return std::filesystem::file_type::regular;
  if (!ec && entry.is_directory(ec)) return std::filesystem::file_type::directory;
  return entry.symlink_status(ec).type();
}

std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec) {
  return std::filesystem::remove_all(path, ec);
}

}  // namespace tessary::platform
