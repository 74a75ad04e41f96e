#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary::base {

// Paths from UTF-8 texts and back: the one place where the launcher turns a
// text (a setting, a manifest path, an assembly name, a message) into a path
// or a path into a text. std::filesystem::path(std::string) and
// path::string() take the C library's narrow encoding, which is not UTF-8 on
// Windows (mingw's libstdc++ reads each byte as one character there, and
// path::string() throws for a name it cannot write), so neither is used on
// texts outside this file.
//
// On Linux a path is its bytes: both keep every byte as it is (a name that is
// not UTF-8 stays that name). On Windows a path is UTF-16: bytes that are not
// UTF-8 become U+FFFD on the way in, unpaired surrogates on the way out.
std::filesystem::path path_from_utf8(std::string_view text);
std::string utf8_of(const std::filesystem::path& path);

// The same with "/" between the parts, as manifests and version descriptions
// write their relative paths (on Linux the same as utf8_of).
std::string generic_utf8_of(const std::filesystem::path& path);

}  // namespace tessary::base
