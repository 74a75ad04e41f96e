#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sync/sync_plan.hpp"

// What the install phase's card shows while its files come: the percent
// moves with the bytes received (a file weighs its size), and the speed is
// the rate of all the downloads together.
namespace tessary::sync {

// Each planned file's weight in the phase's percent: a file of known size
// weighs its size, a file without one the mean of the known sizes (1 when no
// size is known, so that such a plan counts files).
std::vector<std::uint64_t> sync_file_weights(const std::vector<SyncPlanEntry>& plan);

// The phase's percent from start to end, out of the finished files' weight
// and the bytes of the downloads that run (a file of known size counts what
// it has received, up to its size; one without a size counts once it has
// finished). The percent shown never goes back, however an attempt that
// starts again resets its bytes. Safe to read from any thread; moved on by one.
class PhaseProgress {
 public:
  PhaseProgress(const std::vector<SyncPlanEntry>& plan, std::uint8_t start, std::uint8_t end);

  // A running download's contribution: what of the file's weight it covers.
  std::uint64_t running_weight(std::size_t entry, std::uint64_t received) const;
  // Counts the file as finished.
  void finished(std::size_t entry);
  // The percent with `running` more weight covered, and as shown from now on.
  std::uint8_t advance(std::uint64_t running);
  // The percent last shown.
  std::uint8_t shown() const { return shown_.load(std::memory_order_relaxed); }

 private:
  const std::vector<SyncPlanEntry>& plan_;
  std::vector<std::uint64_t> weights_;
  std::uint64_t total_ = 0;
  std::uint64_t finished_ = 0;
  std::uint8_t start_;
  std::uint8_t end_;
  std::atomic<std::uint8_t> shown_;
};

// The current rate of a count of bytes that grows: the bytes over the last
// `window` (from the newest sample at least that old, or the oldest one).
class TransferRate {
 public:
  using Clock = std::chrono::steady_clock;
  explicit TransferRate(std::chrono::milliseconds window = std::chrono::seconds(2)) : window_(window) {}

  // Adds the count at `now` and gives the rate as format_transfer_speed
  // writes it; none before two samples or when nothing came in the window.
  std::optional<std::string> at(Clock::time_point now, std::uint64_t bytes);

 private:
  std::chrono::milliseconds window_;
  std::deque<std::pair<Clock::time_point, std::uint64_t>> samples_;
};

}  // namespace tessary::sync
