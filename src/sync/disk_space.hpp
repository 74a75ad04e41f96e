#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "base/error.hpp"
#include "sync/sync_plan.hpp"

// Whether the files an install is about to fetch fit on the disk, asked once
// before the first download so that a full disk fails at once and clearly.
namespace tessary::sync {

// The bytes the plan may have to fetch: the manifest sizes of the entries
// whose file is missing or on disk with another size (a seed file that is
// there is kept, so it counts nothing).
// The sum stops at the largest count rather than wrap.
std::uint64_t bytes_to_fetch(const std::vector<SyncPlanEntry>& plan);

// Fails with "not enough free space: {need} MB needed, {free} MB free in
// {folder}" (MB of 2^20 bytes, the need rounded up, the free space down) when
// the plan's bytes to fetch are more than the free space of `folder`. A free
// space that cannot be asked is no reason to stop. A plan whose whole size
// fits is not looked at file by file.
Status check_free_space(const std::vector<SyncPlanEntry>& plan, const std::filesystem::path& folder);

}  // namespace tessary::sync
