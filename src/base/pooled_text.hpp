#pragma once

#include <fmt/format.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "base/shared_blocks.hpp"

// Texts that are many and live together (the paths and addresses of a plan
// of many files) kept side by side in shared blocks rather than each in a
// block of the heap's: a text costs its bytes and a final zero, and the
// texts made one after another lie one after another, however the heap's
// free places lie. A block goes when the last text in it goes; a text is
// copied by sharing its block. A text made on its own has a block of its own.
namespace tessary::base {

class TextPool;

class PooledText {
 public:
  PooledText() = default;
  PooledText(std::string_view text);
  PooledText(const std::string& text) : PooledText(std::string_view(text)) {}
  PooledText(const char* text) : PooledText(std::string_view(text)) {}
  PooledText(const PooledText& other) noexcept;
  PooledText(PooledText&& other) noexcept;
  PooledText& operator=(const PooledText& other) noexcept;
  PooledText& operator=(PooledText&& other) noexcept;
  ~PooledText();

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const char* data() const { return block_ == nullptr ? "" : block_ + offset_; }
  // The text, followed by a zero byte.
  const char* c_str() const { return data(); }
  std::string_view view() const { return {data(), size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }

  friend bool operator==(const PooledText& a, const PooledText& b) { return a.view() == b.view(); }
  friend bool operator==(const PooledText& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const PooledText& a, const std::string& b) { return a.view() == b; }
  friend bool operator==(const PooledText& a, const char* b) { return a.view() == b; }
  friend std::strong_ordering operator<=>(const PooledText& a, const PooledText& b) { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(const PooledText& a, std::string_view b) { return a.view() <=> b; }
  friend std::ostream& operator<<(std::ostream& out, const PooledText& text);

 private:
  friend class TextPool;
  void release() noexcept;

  // Its block (base::SharedBlocks), none for the empty text.
  char* block_ = nullptr;
  // Where the text begins, from the block's head.
  std::uint32_t offset_ = 0;
  std::uint32_t size_ = 0;
};

// Makes texts one after another in blocks of its own, growing from 4 KiB to
// 64 KiB; a text larger than that takes a block of its own. Texts outlive
// their pool.
class TextPool {
 public:
  PooledText make(std::string_view text);

 private:
  SharedBlocks blocks_{4 << 10, 64 << 10};
};

}  // namespace tessary::base

template <>
struct fmt::formatter<tessary::base::PooledText> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const tessary::base::PooledText& text, Context& ctx) const {
    return fmt::formatter<std::string_view>::format(text.view(), ctx);
  }
};
