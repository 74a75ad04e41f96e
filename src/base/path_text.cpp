/*
 * Converts between UTF-8 texts and file system paths. On Windows both directions pass through
 * UTF-16 code units, handled by two local helpers that replace what they cannot convert. On other
 * systems the bytes go through as they are.
 */
#include "base/path_text.hpp"

#include "base/utf8_codepoint.hpp"

namespace tessary::base {

#ifdef _WIN32

namespace {

constexpr char32_t kReplacement = 0xFFFD;

std::wstring wide_of_utf8(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  while (!text.empty()) {
    const DecodedCodePoint decoded = decode_utf8(text);
    // Length 0 marks bytes that do not decode. One byte is then consumed for one U+FFFD, so the
    // loop still advances.
    const char32_t cp = decoded.length == 0 ? kReplacement : decoded.code_point;
    text.remove_prefix(decoded.length == 0 ? 1 : decoded.length);
    if (cp >= 0x10000) {
      // A surrogate pair: U+1F600 less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
      out.push_back(static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
  }
  return out;
}

std::string utf8_of_wide(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(static_cast<unsigned short>(text[i]));
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size()) {
      const auto low = static_cast<char32_t>(static_cast<unsigned short>(text[i + 1]));
      if (low >= 0xDC00 && low <= 0xDFFF) {
        append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    // A surrogate that gets here has no partner. The unit after it was not consumed and is judged
    // by itself in the next round.
    append_utf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : unit);
  }
  return out;
}

}  // namespace

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(wide_of_utf8(text)); }

std::string utf8_of(const std::filesystem::path& path) { return utf8_of_wide(path.native()); }

std::string generic_utf8_of(const std::filesystem::path& path) { return utf8_of_wide(path.generic_wstring()); }

#else

std::filesystem::path path_from_utf8(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string utf8_of(const std::filesystem::path& path) { return path.native(); }

std::string generic_utf8_of(const std::filesystem::path& path) { return path.generic_string(); }

#endif

}  // namespace tessary::base
