#include "base/pooled_text.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>
#include <stdexcept>
#include <utility>

namespace tessary::base {
namespace {

constexpr std::size_t kFirstBlock = 4 << 10;
constexpr std::size_t kLargestBlock = 64 << 10;

}  // namespace

PooledText::Block* PooledText::new_block(std::size_t bytes) {
  if (bytes > std::numeric_limits<std::uint32_t>::max() - kHead) throw std::length_error("text too long");
  return new (::operator new(kHead + bytes)) Block;
}

void PooledText::release() noexcept {
  if (block_ != nullptr && block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    block_->~Block();
    ::operator delete(block_);
  }
  block_ = nullptr;
}

PooledText::PooledText(std::string_view text) {
  if (text.empty()) return;
  block_ = new_block(text.size() + 1);
  offset_ = static_cast<std::uint32_t>(kHead);
  size_ = static_cast<std::uint32_t>(text.size());
  char* out = reinterpret_cast<char*>(block_) + offset_;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

PooledText::PooledText(const PooledText& other) noexcept
    : block_(other.block_), offset_(other.offset_), size_(other.size_) {
  if (block_ != nullptr) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

PooledText::PooledText(PooledText&& other) noexcept
    : block_(std::exchange(other.block_, nullptr)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)) {}

PooledText& PooledText::operator=(const PooledText& other) noexcept {
  if (this != &other) {
    if (other.block_ != nullptr) other.block_->refs.fetch_add(1, std::memory_order_relaxed);
    release();
    block_ = other.block_;
    offset_ = other.offset_;
    size_ = other.size_;
  }
  return *this;
}

PooledText& PooledText::operator=(PooledText&& other) noexcept {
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

TextPool::~TextPool() {
  PooledText held;
  held.block_ = block_;
}

PooledText TextPool::make(std::string_view text) {
  if (text.empty()) return {};
  const std::size_t need = text.size() + 1;
  if (need > kLargestBlock) return PooledText(text);
  if (block_ == nullptr || used_ + need > capacity_) {
    // The pool's hold on the full block goes; its texts keep it.
    PooledText full;
    full.block_ = std::exchange(block_, nullptr);
    full.release();
    capacity_ = std::clamp(std::max(capacity_ * 2, need), kFirstBlock, kLargestBlock);
    block_ = PooledText::new_block(capacity_);
    used_ = 0;
  }
  PooledText made;
  block_->refs.fetch_add(1, std::memory_order_relaxed);
  made.block_ = block_;
  made.offset_ = static_cast<std::uint32_t>(PooledText::kHead + used_);
  made.size_ = static_cast<std::uint32_t>(text.size());
  char* out = reinterpret_cast<char*>(block_) + made.offset_;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  used_ += need;
  return made;
}

}  // namespace tessary::base
