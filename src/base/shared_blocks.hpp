#pragma once

#include <cstddef>

// Memory for many small pieces that live together (the texts of a plan, the
// long strings of a parse), handed out one after another from blocks of
// growing size rather than each from the heap, so that pieces made one after
// another lie one after another however the heap's free places lie. A block
// is counted by reference: each piece holds it once, and its maker once while
// it still hands out from it; it goes when the last hold goes.
namespace tessary::base {

class SharedBlocks {
 public:
  // Where a block's room begins, behind its count.
  static constexpr std::size_t kHead = alignof(std::max_align_t);

  // Blocks grow from `first` to `largest` bytes, each its head included;
  // pieces begin at multiples of `align` (a power of two).
  SharedBlocks(std::size_t first, std::size_t largest, std::size_t align = 1)
      : first_(first), largest_(largest), align_(align) {}
  SharedBlocks(const SharedBlocks&) = delete;
  SharedBlocks& operator=(const SharedBlocks&) = delete;
  ~SharedBlocks();

  struct Piece {
    char* block = nullptr;
    char* at = nullptr;
  };
  // Room for `bytes`, held once; none (both null) when it would not fit in
  // the largest block.
  Piece take(std::size_t bytes);

  // A block of its own with room for `bytes` at kHead, held once.
  static char* single(std::size_t bytes);
  static void hold(char* block) noexcept;
  static void release(char* block) noexcept;

 private:
  std::size_t first_;
  std::size_t largest_;
  std::size_t align_;
  char* block_ = nullptr;
  std::size_t used_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace tessary::base
