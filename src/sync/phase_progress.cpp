/*
 * Turns byte counts into a percent and a speed text. PhaseProgress fixes the weights and their
 * total when built, adds finished files to a running sum, and has advance combine that sum with
 * the weight still on its way. TransferRate keeps its own samples apart from this.
 */
#include "sync/phase_progress.hpp"

#include <algorithm>

#include "sync/sync_driver.hpp"
#include "sync/transfer_speed.hpp"

namespace tessary::sync {

std::vector<std::uint64_t> sync_file_weights(const std::vector<SyncPlanEntry>& plan) {
  std::uint64_t known = 0;
  std::uint64_t known_count = 0;
  for (const SyncPlanEntry& entry : plan) {
    if (entry.size == 0) continue;
    known += entry.size;
    ++known_count;
  }
  const std::uint64_t sizeless = known_count == 0 ? 1 : std::max<std::uint64_t>(known / known_count, 1);
  std::vector<std::uint64_t> weights;
  weights.reserve(plan.size());
  for (const SyncPlanEntry& entry : plan) weights.push_back(entry.size > 0 ? entry.size : sizeless);
  return weights;
}

PhaseProgress::PhaseProgress(const std::vector<SyncPlanEntry>& plan, std::uint8_t start, std::uint8_t end)
    : plan_(plan), weights_(sync_file_weights(plan)), start_(start), end_(end), shown_(std::min(start, end)) {
  for (const std::uint64_t weight : weights_) total_ += weight;
}

std::uint64_t PhaseProgress::running_weight(std::size_t entry, std::uint64_t received) const {
  if (entry >= plan_.size() || plan_[entry].size == 0) return 0;
  return std::min(received, plan_[entry].size);
}

void PhaseProgress::finished(std::size_t entry) {
  if (entry < weights_.size()) finished_ += weights_[entry];
}

std::uint8_t PhaseProgress::advance(std::uint64_t running) {
  const std::uint8_t now = sync_progress_percent(finished_ + running, total_, start_, end_);
  // The load and store are separate steps, which holds only while one thread calls advance; a
  // second one could put back a lower percent.
  const std::uint8_t shown = std::max(now, shown_.load(std::memory_order_relaxed));
  shown_.store(shown, std::memory_order_relaxed);
  return shown;
}

std::optional<std::string> TransferRate::at(Clock::time_point now, std::uint64_t bytes) {
  // The front goes only while the next sample is old enough to be the base. With a 2 s window and
  // samples at 0, 1, 2.5 and 3 s, the one at 1 s becomes the base.
  samples_.emplace_back(now, bytes);
  while (samples_.size() > 2 && now - samples_[1].first >= window_) samples_.pop_front();
  if (samples_.size() < 2) return std::nullopt;
  const auto& [since, base] = samples_.front();
  // A count that fell below the base gives 0 bytes rather than wrapping around.
  return format_transfer_speed(bytes - std::min(bytes, base), now - since);
}

}  // namespace tessary::sync
