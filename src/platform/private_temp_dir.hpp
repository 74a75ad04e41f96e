#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/error.hpp"

namespace tessary::platform {

// Creates a new folder under the system's temporary folder, named with
// `prefix` and a unique ending, private to the user (0700; on Windows an
// access list of its own: only the user writes, the system and the
// administrators read) and made by this call alone (never one that existed
// before). Errors are the system's own; on Windows a temporary folder whose
// path is too long fails with "the temporary folder's path is too long (more
// than 260 characters)" instead of another folder being taken.
Result<std::filesystem::path> create_private_temp_dir(std::string_view prefix);

// The folders right under the system's temporary folder whose name begins with
// `prefix` and that belong to the user this process runs as (never links, never
// those of other users); none when the temporary folder cannot be read.
std::vector<std::filesystem::path> own_private_temp_dirs(std::string_view prefix);

}  // namespace tessary::platform
