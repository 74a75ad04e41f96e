#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/error.hpp"

namespace tessary::platform {

// A file's bytes together with who owns it and who may write it, all taken
// from the one open file, so that the file judged is the file read.
struct OwnedFileText {
  std::string bytes;
  // The owner's user id.
  std::uint32_t owner = 0;
  // Whether users other than the owner may write it (group or world write bit).
  bool writable_by_others = false;
};

// Reads a regular file (a link is followed) of at most `max_bytes`. Fails with
// the system's error, "{path} is not a regular file" or "{path} is larger than
// {max_bytes} bytes".
Result<OwnedFileText> read_file_with_owner(const std::filesystem::path& path, std::size_t max_bytes);

// The user id the process runs as.
std::uint32_t current_user_id();

// The id of the system's administrator (root).
inline constexpr std::uint32_t kAdministratorUserId = 0;

}  // namespace tessary::platform
