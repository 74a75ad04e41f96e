#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessary::testing {

// Made-up file content of the given size, different for every name.
std::string sample_bytes(std::string_view name, std::size_t size);

// The SHA-1 of the bytes as lower-case hexadecimal (the digest the game's
// version descriptions carry).
std::string sha1_hex(std::string_view bytes);

}  // namespace tessary::testing
