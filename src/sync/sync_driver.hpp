#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "core/reporter.hpp"
#include "net/http_client.hpp"
#include "sync/file_sync.hpp"
#include "sync/sync_plan.hpp"

// The parallel phase of an install: every planned file is synced by one of at
// most W workers, refilled one for one as they finish, with a progress report
// per finished file. The first failure cancels the other workers, and the
// driver waits for all of them before it returns, so no worker outlives it.
namespace tessary::sync {

// W for a number of processors available to the process: twice that,
// clamped to 8..32; 8 when unknown.
unsigned sync_worker_count_for(std::optional<unsigned> processors);
// W for this process (its affinity mask).
unsigned sync_worker_count();

// The percent after `finished` of `total` files in the range start..end:
// s + floor(min(finished, t) * (e - s) / t), s the smaller of the two, t at
// least 1. A plan of 7 in 32..94 gives 40, 49, 58, 67, 76, 85, 94.
std::uint8_t sync_progress_percent(std::uint64_t finished, std::uint64_t total, std::uint8_t start, std::uint8_t end);

// Whether a finished file of this kind is logged: downloads at every 25th
// finished file, reuses at every 100th, both at the last; kept seed files always.
bool logs_finished_file(SyncOutcomeKind kind, std::uint64_t finished, std::uint64_t total);

struct DriverResult {
  // In the order the files finished.
  std::vector<PlacedFile> outcomes;
  std::uint64_t downloaded = 0;
  // Seed files kept in place count as reused.
  std::uint64_t reused = 0;
};

// The order in which the workers take the plan's entries: the largest first
// (a large file taken last would keep one processor or connection busy alone
// at the end of the phase, however much the others had done). The entries of
// one size, and all files under 64 KiB together, are dealt out by the folder
// their target is in: one entry of each folder in turn, each folder's entries
// in the plan's order (largest first among the small ones), so that the
// workers seldom wait for one folder's lock.
std::vector<std::size_t> sync_dispatch_order(const std::vector<SyncPlanEntry>& plan);

struct DriverSettings {
  FileSyncSettings file{};
  // W in place of sync_worker_count(), for tests.
  std::optional<unsigned> workers{};
  // The detail of the reports made while files download before the phase
  // has reported a file (the caller's last report's, as a rule).
  std::string detail{};
};

// Syncs the plan's files in parallel ("download_manifest_files phase={}
// total={} workers={}"), reporting stage "install" after each from `start` to
// `end` percent, the percent of the files' weight (sync_file_weights) done.
// A plan whose names differing only in case would be one file is refused
// first (check_case_conflicts). While a download runs and no file finishes, a
// report goes at least every second: the percent with the bytes received so
// far, the latest detail, the current rate of all the downloads together as
// the speed (the per-file reports carry it too while downloads run). No
// report's percent is below the one before it. Fails with the first file's
// error, or "manifest worker join error: {}" for a worker that did not run to
// its end.
Result<DriverResult> download_manifest_files(const net::HttpClient& client, core::Reporter& reporter,
                                             std::string_view phase, const std::vector<SyncPlanEntry>& plan,
                                             std::uint8_t start, std::uint8_t end, const DriverSettings& settings = {});

// The same into `out`, which holds every file that was brought into place
// however the phase ends: on a failure, the files finished before it and
// those the other workers finished while they were stopped.
Status sync_manifest_files_into(DriverResult& out, const net::HttpClient& client, core::Reporter& reporter,
                                std::string_view phase, const std::vector<SyncPlanEntry>& plan, std::uint8_t start,
                                std::uint8_t end, const DriverSettings& settings = {});

}  // namespace tessary::sync
