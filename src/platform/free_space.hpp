#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/error.hpp"

namespace tessary::platform {

// The bytes that the user may still write on the file system of `folder`
// (which must exist). Errors are the system's own.
Result<std::uint64_t> free_space_bytes(const std::filesystem::path& folder);

// A figure that free_space_bytes gives for every folder in place of the
// system's while one is set; none gives the system's again. Only tests set
// it, and the headless driver when it was built for tests: nothing the
// launcher reads can reach it.
void set_free_space_stand_in(std::optional<std::uint64_t> bytes);
std::optional<std::uint64_t> free_space_stand_in();

}  // namespace tessary::platform
