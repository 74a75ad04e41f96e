#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tessary::platform::windows_io {

// The platform takes and gives UTF-8; the system's W functions take UTF-16.
// Invalid UTF-8 turns into U+FFFD, as do unpaired surrogates the other way.
std::wstring to_wide(std::string_view utf8);
std::string from_wide(std::wstring_view utf16);

// A path as the W functions take it: its own UTF-16 form (std::filesystem
// keeps paths as UTF-16 on Windows), with "/" turned into "\".
std::wstring wide_path(const std::filesystem::path& path);

// The same with the "\\?\" prefix for an absolute path, so that no length
// limit applies and the system does not rewrite its components (trailing dots
// and spaces, "." and ".."); a relative path is made absolute first.
std::wstring long_path(const std::filesystem::path& path);

// A path from UTF-16 text that the system gave.
std::filesystem::path path_from_wide(std::wstring_view utf16);

}  // namespace tessary::platform::windows_io
