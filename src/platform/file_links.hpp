#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace tessary::platform {

// Names looked at and removed without following a link at them. On Linux a
// link is a symbolic link; on Windows it is any reparse point (a symbolic
// link, a junction, a mount point), which the C++ library there does not
// tell from what it points to.

// The type of what stands at `path`, a link at it not followed
// (file_type::symlink). Nothing there gives file_type::not_found with `ec`
// set to the system's "not found"; a name that cannot be looked at gives
// file_type::none with the system's error in `ec`.
std::filesystem::file_type entry_type(const std::filesystem::path& path, std::error_code& ec) noexcept;
// The same for an entry of a folder's listing: where the listing told the
// entry's type (Linux), without a look of its own.
std::filesystem::file_type entry_type(const std::filesystem::directory_entry& entry, std::error_code& ec) noexcept;

// Removes what stands at `path`, a folder with everything in it. A link,
// at `path` or anywhere below it, is removed itself: what it points to is
// never entered. Returns how many names were removed (0 when nothing was
// there); on a failure `ec` holds the system's error and the names not yet
// removed stay.
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& ec);

}  // namespace tessary::platform
