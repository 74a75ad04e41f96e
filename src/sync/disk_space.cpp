#include "sync/disk_space.hpp"

#include <fmt/format.h>

#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "platform/free_space.hpp"

namespace tessary::sync {

std::uint64_t bytes_to_fetch(const std::vector<SyncPlanEntry>& plan) {
  std::uint64_t total = 0;
  for (const SyncPlanEntry& entry : plan) {
    if (entry.mode == model::SyncMode::Seed) {
      std::error_code ec;
      const auto type = platform::entry_type(base::path_from_utf8(entry.target), ec);
      if (!ec && type != std::filesystem::file_type::not_found) continue;
    } else if (platform::regular_file_size(base::path_from_utf8(entry.target)) == entry.size) {
      continue;
    }
    total += entry.size;
  }
  return total;
}

Status check_free_space(const std::vector<SyncPlanEntry>& plan, const std::filesystem::path& folder) {
  const std::uint64_t need = bytes_to_fetch(plan);
  if (need == 0) return {};
  auto free = platform::free_space_bytes(folder);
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
