#include "sync/disk_space.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <span>
#include <system_error>
#include <thread>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "platform/free_space.hpp"
#include "platform/processor_info.hpp"

namespace tessary::sync {

namespace {

// The fewest entries a thread looks at: a plan of fewer than twice this is
// looked at on the calling thread alone.
constexpr std::size_t kEntriesPerLooker = 256;
// The looks are system calls that wait little; more threads than this gain nothing.
constexpr unsigned kMostLookers = 8;

// What entry `entry` may have to fetch: nothing when its file is there as the plan wants it.
std::uint64_t bytes_of(const SyncPlanEntry& entry) {
  if (entry.mode == model::SyncMode::Seed) {
    std::error_code ec;
    const auto type = platform::entry_type(base::path_from_utf8(entry.target), ec);
    if (!ec && type != std::filesystem::file_type::not_found) return 0;
  } else if (platform::regular_file_size(base::path_from_utf8(entry.target)) == entry.size) {
    return 0;
  }
  return entry.size;
}

// Sums that stop at the largest count rather than wrap: a manifest may state any size.
std::uint64_t add_sizes(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t bytes_in(std::span<const SyncPlanEntry> entries) {
  std::uint64_t total = 0;
  for (const SyncPlanEntry& entry : entries) total = add_sizes(total, bytes_of(entry));
  return total;
}

}  // namespace

std::uint64_t bytes_to_fetch(const std::vector<SyncPlanEntry>& plan) {
  // A look at each file is a system call: a plan of many files has them
  // looked at on several threads, each summing a run of the plan.
  const unsigned processors = platform::available_processor_count().value_or(1);
  const std::size_t lookers =
      std::clamp<std::size_t>(plan.size() / kEntriesPerLooker, 1, std::clamp(processors, 1u, kMostLookers));
  if (lookers == 1) return bytes_in(plan);
  const std::span<const SyncPlanEntry> all(plan);
  const std::size_t run = (all.size() + lookers - 1) / lookers;
  const auto part = [all, run](std::size_t i) {
    const std::size_t first = std::min(all.size(), i * run);
    return all.subspan(first, std::min(run, all.size() - first));
  };
  std::vector<std::uint64_t> sums(lookers, 0);
  {
    std::vector<std::jthread> threads;
    threads.reserve(lookers - 1);
    for (std::size_t i = 1; i < lookers; ++i) {
      try {
        threads.emplace_back([entries = part(i), &sum = sums[i]] { sum = bytes_in(entries); });
      } catch (const std::system_error&) {
        // No thread to be had: this run is looked at here.
        sums[i] = bytes_in(part(i));
      }
    }
    sums[0] = bytes_in(part(0));
  }
  return std::accumulate(sums.begin(), sums.end(), std::uint64_t{0}, add_sizes);
}

Status check_free_space(const std::vector<SyncPlanEntry>& plan, const std::filesystem::path& folder) {
  auto free = platform::free_space_bytes(folder);
  // When the whole plan fits, the files already in place need not be looked at.
  if (free) {
    const std::uint64_t all =
        std::accumulate(plan.begin(), plan.end(), std::uint64_t{0},
                        [](std::uint64_t sum, const SyncPlanEntry& e) { return add_sizes(sum, e.size); });
    if (all <= *free) return {};
  }
  const std::uint64_t need = bytes_to_fetch(plan);
  if (need == 0) return {};
  if (!free) {
    core::log_line_owned(
        fmt::format("free space unknown folder={} reason={}", base::utf8_of(folder), free.error().chain()));
    return {};
  }
  if (need <= *free) return {};
  constexpr std::uint64_t kMb = std::uint64_t{1} << 20;
  return fail(fmt::format("not enough free space: {} MB needed, {} MB free in {}", (need + kMb - 1) / kMb, *free / kMb,
                          base::utf8_of(folder)));
}

}  // namespace tessary::sync
