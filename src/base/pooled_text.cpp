/*
 * Builds and shares zero-terminated texts kept in reference-counted blocks. A text made alone gets
 * its own block, while the pool cuts texts from its current one. Each non-empty text owns one
 * hold: copying adds a hold, moving carries it over, and release() gives it back.
 */
#include "base/pooled_text.hpp"

#include <cstring>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace tessary::base {

// Leaves offset_ and size_ as they were, so an object that lives on must have them set again.
void PooledText::release() noexcept { SharedBlocks::release(std::exchange(block_, nullptr)); }

PooledText::PooledText(std::string_view text) {
  if (text.empty()) return;
  // Keeps offset, size and the final zero within 32 bits.
  if (text.size() >= std::numeric_limits<std::uint32_t>::max() - SharedBlocks::kHead) {
    throw std::length_error("text too long");
  }
  block_ = SharedBlocks::single(text.size() + 1);
  offset_ = static_cast<std::uint32_t>(SharedBlocks::kHead);
  size_ = static_cast<std::uint32_t>(text.size());
  std::memcpy(block_ + offset_, text.data(), text.size());
  block_[offset_ + text.size()] = '\0';
}

PooledText::PooledText(const PooledText& other) noexcept
    : block_(other.block_), offset_(other.offset_), size_(other.size_) {
  if (block_ != nullptr) SharedBlocks::hold(block_);
}

PooledText::PooledText(PooledText&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PooledText& PooledText::operator=(const PooledText& other) noexcept {
  if (this != &other) {
    if (other.block_ != nullptr) SharedBlocks::hold(other.block_);
    release();
    block_ = other.block_;
    offset_ = other.offset_;
    size_ = other.size_;
  }
  return *this;
}

PooledText& PooledText::operator=(PooledText&& other) noexcept {
  // Without this test a self-move would drop the text's own hold and leave a null block with the
  // old size.
  if (this != &other) {
    release();
    block_ = std::exchange(other.block_, nullptr);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

PooledText::~PooledText() { release(); }

std::ostream& operator<<(std::ostream& out, const PooledText& text) { return out << text.view(); }

PooledText TextPool::make(std::string_view text) {
  if (text.empty()) return {};
  const SharedBlocks::Piece piece = blocks_.take(text.size() + 1);
  // With a 16-byte head, texts of up to 65519 bytes fit a pool block.
  if (piece.block == nullptr) return PooledText(text);
  PooledText made;
  // take() has already counted this piece's hold, so the text adopts it without calling hold().
  made.block_ = piece.block;
  made.offset_ = static_cast<std::uint32_t>(piece.at - piece.block);
  made.size_ = static_cast<std::uint32_t>(text.size());
  std::memcpy(piece.at, text.data(), text.size());
  piece.at[text.size()] = '\0';
  return made;
}

}  // namespace tessary::base
