/*
 * Chooses at construction how a digest text is held and spells it out again on request. Both
 * constructors try packed() first and keep the string when it refuses. Printing, str() and
 * comparison with plain text all go through text(), which views the held string or fills the
 * caller's buffer.
 */
#include "base/digest_text.hpp"

#include <ostream>
#include <utility>

namespace tessary::base {
namespace {

constexpr char kDigits[] = "0123456789abcdef";

// The value of each hexadecimal digit, lower case only; 0xff for any other byte.
constexpr std::array<std::uint8_t, 256> kValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(0xff);
  for (int i = 0; i < 16; ++i) values[static_cast<unsigned char>(kDigits[i])] = static_cast<std::uint8_t>(i);
  return values;
}();

// The 32 bytes that the text spells, when it is 64 lower-case hexadecimal digits.
bool packed(std::string_view text, std::array<std::uint8_t, 32>& out) {
  if (text.size() != 64) return false;
  // Collects the bits of every looked-up value so that one test at the end suffices: digits give
  // at most 0x0f, while a bad byte's 0xff sets the high bits. `out` is written even on failure, so
  // use it only after true.
  unsigned bad = 0;
  for (std::size_t i = 0; i < 32; ++i) {
    const std::uint8_t high = kValues[static_cast<unsigned char>(text[2 * i])];
    const std::uint8_t low = kValues[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= high | low;
    out[i] = static_cast<std::uint8_t>(high << 4 | (low & 0x0f));
  }
  return (bad & 0xf0) == 0;
}

}  // namespace

DigestText::DigestText(std::string_view text) {
  Bytes bytes;
  if (packed(text, bytes)) {
    held_ = bytes;
  } else {
    held_ = std::string(text);
  }
}

DigestText::DigestText(std::string&& text) {
  Bytes bytes;
  if (packed(text, bytes)) {
    held_ = bytes;
  } else {
    // The argument is moved from only here; a text that packs leaves the caller's string
    // untouched.
    held_ = std::move(text);
  }
}

bool DigestText::empty() const {
  const std::string* text = std::get_if<std::string>(&held_);
  return text != nullptr && text->empty();
}

std::size_t DigestText::size() const {
  const std::string* text = std::get_if<std::string>(&held_);
  return text != nullptr ? text->size() : 64;
}

// The view points into `buffer` or into this object, so both must outlive it, and the digest must
// not be changed meanwhile.
std::string_view DigestText::text(Buffer& buffer) const {
  if (const std::string* text = std::get_if<std::string>(&held_)) return *text;
  const Bytes& bytes = std::get<Bytes>(held_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    buffer[2 * i] = kDigits[bytes[i] >> 4];
    buffer[2 * i + 1] = kDigits[bytes[i] & 0x0f];
  }
  return {buffer.data(), buffer.size()};
}

std::string DigestText::str() const {
  Buffer buffer;
  return std::string(text(buffer));
}

// Compares the exact text, so the same digest in upper-case digits is not equal.
bool operator==(const DigestText& a, std::string_view b) {
  DigestText::Buffer buffer;
  return a.text(buffer) == b;
}

std::ostream& operator<<(std::ostream& out, const DigestText& digest) {
  DigestText::Buffer buffer;
  return out << digest.text(buffer);
}

}  // namespace tessary::base
