/*
 * Hands out memory from blocks that carry an atomic count in their head. take() cuts pieces from
 * the current block and starts a larger one when the room runs out. The last release() of a block
 * frees it, whether it comes from a piece or from the maker.
 */
#include "base/shared_blocks.hpp"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>
#include <utility>

namespace tessary::base {
namespace {

using Count = std::atomic<std::uint32_t>;
static_assert(sizeof(Count) <= SharedBlocks::kHead);

Count& count_of(char* block) { return *std::launder(reinterpret_cast<Count*>(block)); }

}  // namespace

SharedBlocks::~SharedBlocks() { release(block_); }

char* SharedBlocks::single(std::size_t bytes) {
  char* block = static_cast<char*>(::operator new(kHead + bytes));
  new (block) Count(1);
  return block;
}

void SharedBlocks::hold(char* block) noexcept { count_of(block).fetch_add(1, std::memory_order_relaxed); }

void SharedBlocks::release(char* block) noexcept {
  if (block == nullptr) return;
  Count& count = count_of(block);
  // The ordering makes the other holders' writes visible to the last one before it frees the
  // block.
  if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    count.~Count();
    ::operator delete(block);
  }
}

SharedBlocks::Piece SharedBlocks::take(std::size_t bytes) {
  if (bytes > largest_ - kHead) return {};
  // Rounds up to the alignment: 21 with an alignment of 8 becomes 24.
  std::size_t at = (used_ + align_ - 1) & ~(align_ - 1);
  if (block_ == nullptr || at + bytes > capacity_) {
    // The maker's hold on the full block goes; its pieces keep it.
    release(std::exchange(block_, nullptr));
    // Limits of 4096 and 65536 give 4096, 8192 and so on, unless a large piece needs a bigger
    // step.
    capacity_ = std::clamp(std::max(capacity_ * 2, kHead + bytes), first_, largest_);
    block_ = single(capacity_ - kHead);
    at = kHead;
  }
  hold(block_);
  used_ = at + bytes;
  return Piece{block_, block_ + at};
}

}  // namespace tessary::base
