#include "base/text_case.hpp"

#include <algorithm>
#include <locale>
#include <optional>
#include <stdexcept>

#include "base/text_trim.hpp"
#include "base/utf8_codepoint.hpp"

namespace tessary::base {

namespace {

// The wide-character case tables of the C.UTF-8 locale, or none.
const std::ctype<wchar_t>* unicode_ctype() {
  static const std::optional<std::locale> locale = []() -> std::optional<std::locale> {
    for (const char* name : {"C.UTF-8", "C.utf8"}) {
      try {
        return std::locale(name);
      } catch (const std::runtime_error&) {
        // Try the next spelling; without either, only ASCII is lower-cased.
      }
    }
    return std::nullopt;
  }();
  return locale ? &std::use_facet<std::ctype<wchar_t>>(*locale) : nullptr;
}

}  // namespace

std::string to_lower_unicode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const std::ctype<wchar_t>* ctype = unicode_ctype();
  while (!text.empty()) {
    const auto c = static_cast<unsigned char>(text.front());
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      text.remove_prefix(1);
      continue;
    }
    const DecodedCodePoint decoded = decode_utf8(text);
    if (decoded.length == 0) {
      out += static_cast<char>(c);
      text.remove_prefix(1);
      continue;
    }
    if (decoded.code_point == 0x130) {
      out += "i\xCC\x87";
    } else if (ctype != nullptr) {
      append_utf8(out, static_cast<char32_t>(ctype->tolower(static_cast<wchar_t>(decoded.code_point))));
    } else {
      out.append(text.substr(0, decoded.length));
    }
    text.remove_prefix(decoded.length);
  }
  return out;
}

std::string trim_lower_unicode(std::string_view text) { return to_lower_unicode(trim_unicode(text)); }

char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string to_lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = to_lower_ascii(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return to_lower_ascii(x) == to_lower_ascii(y); });
}

}  // namespace tessary::base
