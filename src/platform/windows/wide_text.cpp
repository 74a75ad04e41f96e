/*
 * Converts text between UTF-8 and UTF-16 and shapes paths for the system's wide functions. The
 * text conversions measure first, then fill a string of exactly that size. long_path builds on
 * wide_path, adding its prefix only after the path is absolute and normalised.
 */
#include "platform/windows/wide_text.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace tessary::platform::windows_io {

std::wstring to_wide(std::string_view utf8) {
  // The system call takes an int length and fails on zero, so empty and oversized texts both give
  // an empty result.
  if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(utf8.size());
  const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::wstring out(static_cast<std::size_t>(needed), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), length, out.data(), needed);
  return out;
}

std::string from_wide(std::wstring_view utf16) {
  if (utf16.empty() || utf16.size() > static_cast<std::size_t>(INT_MAX)) return {};
  const int length = static_cast<int>(utf16.size());
  const int needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string out(static_cast<std::size_t>(needed), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), length, out.data(), needed, nullptr, nullptr);
  return out;
}

std::wstring wide_path(const std::filesystem::path& path) {
  std::wstring text = path.native();
  std::replace(text.begin(), text.end(), L'/', L'\\');
  return text;
}

std::wstring long_path(const std::filesystem::path& path) {
  std::wstring text = wide_path(path);
  // A path already in a device or verbatim form would be broken by a second prefix.
  if (text.starts_with(LR"(\\?\)") || text.starts_with(LR"(\\.\)")) return text;
  // The system would resolve "." and ".." by the text alone; so does this,
  // since the prefix turns that off.
  std::error_code ec;
  const auto absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
  if (ec) return text;
  text = wide_path(absolute.lexically_normal());
  // A share swaps its two leading backslashes for the prefix: \\server\share\a becomes
  // \\?\UNC\server\share\a, while C:\a becomes \\?\C:\a.
  if (text.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
  return LR"(\\?\)" + text;
}

std::filesystem::path path_from_wide(std::wstring_view utf16) { return std::filesystem::path(std::wstring(utf16)); }

}  // namespace tessary::platform::windows_io
