#pragma once

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

// The text of a file's digest as a manifest or the sync state gives it. A text
// of 64 lower-case hexadecimal digits (a SHA-256, nearly every one) is held as
// its 32 bytes, 40 bytes in all where the text took 112 of the heap's; any
// other text is held as it is. Either gives back the same text.
namespace tessary::base {

class DigestText {
 public:
  // Room for the text of a digest held as bytes.
  using Buffer = std::array<char, 64>;

  DigestText() = default;
  DigestText(std::string_view text);
  DigestText(const std::string& text) : DigestText(std::string_view(text)) {}
  DigestText(const char* text) : DigestText(std::string_view(text)) {}
  DigestText(std::string&& text);

  bool empty() const;
  void clear() { held_ = std::string(); }
  std::size_t size() const;
  // The text, written into `buffer` when it is held as bytes.
  std::string_view text(Buffer& buffer) const;
  std::string str() const;

  // The same text; a text that packs is always held as bytes, so the forms compare.
  friend bool operator==(const DigestText&, const DigestText&) = default;
  friend bool operator==(const DigestText& a, std::string_view b);
  friend bool operator==(const DigestText& a, const std::string& b) { return a == std::string_view(b); }
  friend bool operator==(const DigestText& a, const char* b) { return a == std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& out, const DigestText& digest);

 private:
  using Bytes = std::array<std::uint8_t, 32>;
  std::variant<std::string, Bytes> held_;
};

}  // namespace tessary::base

template <>
struct fmt::formatter<tessary::base::DigestText> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const tessary::base::DigestText& digest, Context& ctx) const {
    tessary::base::DigestText::Buffer buffer;
    return fmt::formatter<std::string_view>::format(digest.text(buffer), ctx);
  }
};
