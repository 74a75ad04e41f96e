#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// Set only by tests: a number of bytes that free_space_bytes gives for every
// folder in place of the system's figure.
inline constexpr std::string_view kTestFreeSpaceVariable = "TESSARY_TEST_HOOK_FREE_SPACE_BYTES";

// The bytes that the user may still write on the file system of `folder`
// (which must exist). Errors are the system's own.
Result<std::uint64_t> free_space_bytes(const std::filesystem::path& folder);

}  // namespace tessary::platform
