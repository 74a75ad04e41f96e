#include "sync/sync_driver.hpp"

#include <fmt/compile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/durations.hpp"
#include "core/logging.hpp"
#include "platform/processor_info.hpp"
#include "sync/case_conflicts.hpp"
#include "sync/checked_folders.hpp"
#include "sync/install_progress.hpp"
#include "sync/phase_progress.hpp"

namespace tessary::sync {

namespace {

using Clock = std::chrono::steady_clock;

// How many results may wait with their workers' lines (a few hundred bytes each).
constexpr std::size_t kLinesHandedWhileWaiting = 1024;
// How many results may wait at all: a worker that finds this many waits until
// the driver has taken them down to kRoomAgainAt. Tiny files are judged far
// faster than the driver reports them, and without a bound the results of a
// plan of many such files would pile up whole (a hundred bytes each).
constexpr std::size_t kMostWaitingResults = 16384;
constexpr std::size_t kRoomAgainAt = kMostWaitingResults / 2;

// While a download runs, the card hears from the phase at least this often.
constexpr auto kRunningReportEvery = std::chrono::milliseconds(750);

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// The results the workers hand back to the driver, in the order they finish.
class DoneQueue {
 public:
  struct Done {
    std::size_t index = 0;
    Result<SyncOutcome> result;
    // The worker's lines for the file that it has not written itself.
    std::string lines{};
  };

  // The worker's lines go with the result while few results wait: the driver
  // writes them with its own. A driver that falls behind (many tiny files)
  // would hold every worker's lines in memory, so past that the worker
  // writes them itself.
  void push(std::size_t index, Result<SyncOutcome> result, core::LogBatch& lines) {
    bool was_empty = false;
    bool handed = false;
    {
      std::unique_lock lock(mutex_);
      if (done_.size() >= kMostWaitingResults && !closed_) {
        const std::uint64_t call = room_calls_;
        room_called_ = false;
        ++waiting_for_room_;
        room_.wait(lock, [this, call] { return room_calls_ != call || closed_; });
        --waiting_for_room_;
      }
      was_empty = done_.empty();
      handed = done_.size() < kLinesHandedWhileWaiting;
      done_.push_back(Done{index, std::move(result), handed ? lines.take() : std::string()});
    }
    if (!handed) lines.flush();
    // The driver sleeps only on an empty queue.
    if (was_empty) ready_.notify_one();
  }

  // The first result, waiting for one until `until`; none when none came.
  std::optional<Done> take_until(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_until(lock, until, [this] { return !done_.empty(); })) return std::nullopt;
    return take_front(lock);
  }

  // The first result if one is waiting; none without waiting.
  std::optional<Done> try_take() {
    std::unique_lock lock(mutex_);
    if (done_.empty()) return std::nullopt;
    return take_front(lock);
  }

  // From now on no worker waits for room: the phase is ending, and every
  // result still comes in.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    room_.notify_all();
  }

  // What is left once the workers were joined.
  std::deque<Done> take_rest() {
    std::lock_guard lock(mutex_);
    return std::exchange(done_, {});
  }

 private:
  Done take_front(std::unique_lock<std::mutex>& lock) {
    Done done = std::move(done_.front());
    done_.pop_front();
    // The workers that wait are called once, together, when the queue is
    // down to kRoomAgainAt; one that begins to wait after the call waits for
    // the next, which comes as the driver takes the queue down again.
    const bool room_again = waiting_for_room_ > 0 && !room_called_ && done_.size() <= kRoomAgainAt;
    if (room_again) {
      room_called_ = true;
      ++room_calls_;
    }
    lock.unlock();
    if (room_again) room_.notify_all();
    return done;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  // Workers waiting for the driver to take results down to kRoomAgainAt.
  std::condition_variable room_;
  std::size_t waiting_for_room_ = 0;
  // Whether the workers now waiting were called; the calls so far.
  bool room_called_ = false;
  std::uint64_t room_calls_ = 0;
  bool closed_ = false;
  std::deque<Done> done_;
};

// The reports of one phase: the workers' own (a retry's) carry the phase's
// percent as shown, and the latest detail stays for the reports made while
// files download.
class PhaseReporter final : public core::Reporter {
 public:
  PhaseReporter(core::Reporter& reporter, const PhaseProgress& progress, std::string detail)
      : reporter_(reporter), progress_(progress), detail_(std::move(detail)) {}

  void progress(model::LauncherProgress report) override {
    if (report.stage == "install") report.percent = std::max(report.percent, progress_.shown());
    {
      std::lock_guard lock(mutex_);
      if (report.detail) detail_ = *report.detail;
    }
    reporter_.progress(std::move(report));
  }
  void game_state(bool running) override { reporter_.game_state(running); }

  std::string detail() const {
    std::lock_guard lock(mutex_);
    return detail_;
  }

 private:
  core::Reporter& reporter_;
  const PhaseProgress& progress_;
  mutable std::mutex mutex_;
  std::string detail_;
};

// What a worker is on: the entry, and what its downloads have received.
struct WorkerSlot {
  std::atomic<std::size_t> entry{kNoEntry};
  DownloadBytes bytes;
};

// The workers of one phase. Each takes the next plan entry as it finishes
// one, so W run until the plan runs out; the phase's end (however it ends)
// cancels them and joins them.
class WorkerGroup {
 public:
  WorkerGroup(const net::HttpClient& client, core::Reporter& reporter, const std::vector<SyncPlanEntry>& plan,
              std::uint8_t percent, const FileSyncSettings& settings)
      : client_(client),
        reporter_(reporter),
        plan_(plan),
        order_(sync_dispatch_order(plan)),
        percent_(percent),
        settings_(settings) {
    settings_.cancel = &cancel_;
  }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  ~WorkerGroup() { stop(); }

  void start(unsigned count) {
    slots_ = std::make_unique<WorkerSlot[]>(count);
    slot_count_ = count;
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this, i] { run(slots_[i]); });
  }

  DoneQueue& done() { return done_; }

  // Whether any worker has a download running.
  bool downloading() const {
    for (std::size_t i = 0; i < slot_count_; ++i) {
      if (slots_[i].bytes.running.load(std::memory_order_relaxed)) return true;
    }
    return false;
  }
  // The bytes of every download so far.
  std::uint64_t received() const {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < slot_count_; ++i) total += slots_[i].bytes.total.load(std::memory_order_relaxed);
    return total;
  }
  // What the files being synced cover of their weight. A worker that moved
  // on to the next file while it was read is left out.
  std::uint64_t running_weight(const PhaseProgress& progress) const {
    std::uint64_t running = 0;
    for (std::size_t i = 0; i < slot_count_; ++i) {
      const WorkerSlot& slot = slots_[i];
      const std::size_t entry = slot.entry.load(std::memory_order_acquire);
      if (entry == kNoEntry) continue;
      const std::uint64_t received = slot.bytes.attempt.load(std::memory_order_acquire);
      if (slot.entry.load(std::memory_order_acquire) != entry) continue;
      running += progress.running_weight(entry, received);
    }
    return running;
  }

  void stop() {
    cancel_.cancel();
    done_.close();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

 private:
  void run(WorkerSlot& slot) {
    LocalHashScratch scratch;
    // The lines of files judged on disk go to the driver with the result:
    // one thread then writes them all, where workers that finish together
    // would each wait for the log file's lock.
    core::LogBatch lines;
    FileSyncSettings settings = settings_;
    settings.scratch = &scratch;
    settings.lines = &lines;
    settings.received = &slot.bytes;
    // The folders on the way to the files are looked at once in the phase.
    if (settings.folders == nullptr) settings.folders = &folders_;
    while (!cancel_.cancelled()) {
      const std::size_t taken = next_.fetch_add(1, std::memory_order_relaxed);
      if (taken >= order_.size()) return;
      const std::size_t index = order_[taken];
      slot.bytes.attempt.store(0, std::memory_order_release);
      slot.entry.store(index, std::memory_order_release);
      Result<SyncOutcome> result = fail("manifest worker join error: the worker did not run to its end");
      try {
        result = sync_profile_file(client_, reporter_, plan_[index], percent_, settings);
      } catch (const std::exception& e) {
        result = fail(fmt::format("manifest worker join error: the worker failed: {}", e.what()));
      } catch (...) {
        result = fail("manifest worker join error: the worker failed");
      }
      // Off the file before its result goes: the finished file is counted
      // whole by the driver, never twice.
      slot.entry.store(kNoEntry, std::memory_order_release);
      done_.push(index, std::move(result), lines);
    }
  }

  const net::HttpClient& client_;
  core::Reporter& reporter_;
  const std::vector<SyncPlanEntry>& plan_;
  const std::vector<std::size_t> order_;
  std::uint8_t percent_;
  FileSyncSettings settings_;
  CheckedFolders folders_;
  base::CancelToken cancel_;
  std::atomic<std::size_t> next_{0};
  DoneQueue done_;
  std::unique_ptr<WorkerSlot[]> slots_;
  std::size_t slot_count_ = 0;
  std::vector<std::thread> threads_;
};

std::string_view entry_mode_text(const SyncPlanEntry& entry) {
  return entry.mode == model::SyncMode::Seed ? "seed" : "managed";
}

// Below this a file's turn is not worth keeping by its size: the small files
// are one run, dealt out by folder.
constexpr std::uint64_t kDealtBelowBytes = std::uint64_t{64} << 10;

// The folder a target is written in: the target up to its last separator.
std::string_view target_folder(std::string_view target) {
  const std::size_t cut = target.find_last_of("/\\");
  return cut == std::string_view::npos ? std::string_view() : target.substr(0, cut);
}

// The run `order[from, to)` dealt out by folder: the first entry of each
// folder (folders in the order they first come), then the second of each, and
// so on; each folder's entries keep their order. Two counting passes: by
// folder, then by turn.
void deal_out_by_folder(const std::vector<SyncPlanEntry>& plan, std::vector<std::size_t>& order, std::size_t from,
                        std::size_t to) {
  const std::size_t count = to - from;
  std::unordered_map<std::string_view, std::uint32_t> folder_of;
  // Per folder, its entries; per entry of the run, its folder.
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> folder(count);
  // A folder's entries mostly come one after another (the plan is by path).
  std::string_view last_folder;
  std::uint32_t last = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view name = target_folder(plan[order[from + i]].target.view());
    if (sizes.empty() || name != last_folder) {
      const auto [at, added] = folder_of.try_emplace(name, static_cast<std::uint32_t>(sizes.size()));
      if (added) sizes.push_back(0);
      last_folder = name;
      last = at->second;
    }
    folder[i] = last;
    ++sizes[last];
  }
  if (sizes.size() < 2) return;
  // The run's places grouped by folder, each folder's in the run's order.
  std::vector<std::uint32_t> starts(sizes.size());
  std::uint32_t turns = 0;
  for (std::size_t f = 0, next_start = 0; f < sizes.size(); ++f) {
    starts[f] = static_cast<std::uint32_t>(next_start);
    next_start += sizes[f];
    turns = std::max(turns, sizes[f]);
  }
  std::vector<std::uint32_t> by_folder(count);
  for (std::size_t i = 0; i < count; ++i) by_folder[starts[folder[i]]++] = static_cast<std::uint32_t>(i);
  folder = {};
  // Where each turn begins: turn t holds one entry of every folder with more than t.
  std::vector<std::size_t> turn_starts(turns + 1, 0);
  for (const std::uint32_t size : sizes) ++turn_starts[size];
  // turn_starts[k] counts the folders of exactly k entries; the folders with
  // more than t entries give turn t its length.
  std::size_t longer = sizes.size();
  std::size_t at = 0;
  for (std::uint32_t t = 0; t < turns; ++t) {
    longer -= turn_starts[t];
    turn_starts[t] = at;
    at += longer;
  }
  std::vector<std::size_t> dealt(count);
  for (std::size_t f = 0, j = 0; f < sizes.size(); ++f) {
    for (std::uint32_t t = 0; t < sizes[f]; ++t, ++j) dealt[turn_starts[t]++] = order[from + by_folder[j]];
  }
  std::copy(dealt.begin(), dealt.end(), order.begin() + static_cast<std::ptrdiff_t>(from));
}

}  // namespace

std::vector<std::size_t> sync_dispatch_order(const std::vector<SyncPlanEntry>& plan) {
  std::vector<std::size_t> order(plan.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&plan](std::size_t a, std::size_t b) { return plan[a].size > plan[b].size; });
  // Files of one size, and every small file, are dealt out by folder: a file
  // is created and renamed into place under its folder's lock, and workers
  // taking one folder's files side by side would wait on each other for it.
  const auto run_of = [&plan](std::size_t index) {
    return plan[index].size < kDealtBelowBytes ? std::uint64_t{0} : plan[index].size;
  };
  for (std::size_t from = 0; from < order.size();) {
    std::size_t to = from + 1;
    while (to < order.size() && run_of(order[to]) == run_of(order[from])) ++to;
    if (to - from > 1) deal_out_by_folder(plan, order, from, to);
    from = to;
  }
  return order;
}

unsigned sync_worker_count_for(std::optional<unsigned> processors) {
  unsigned doubled = 8;
  if (processors) {
    doubled =
        *processors > std::numeric_limits<unsigned>::max() / 2 ? std::numeric_limits<unsigned>::max() : *processors * 2;
  }
  return std::clamp(doubled, 8u, 32u);
}

unsigned sync_worker_count() { return sync_worker_count_for(platform::available_processor_count()); }

std::uint8_t sync_progress_percent(std::uint64_t finished, std::uint64_t total, std::uint8_t start, std::uint8_t end) {
  const std::uint64_t s = std::min(start, end);
  const std::uint64_t t = std::max<std::uint64_t>(total, 1);
  const std::uint64_t span = end >= s ? end - s : 0;
  return static_cast<std::uint8_t>(s + std::min(finished, t) * span / t);
}

bool logs_finished_file(SyncOutcomeKind kind, std::uint64_t finished, std::uint64_t total) {
  switch (kind) {
    case SyncOutcomeKind::ReusedTracked:
    case SyncOutcomeKind::ReusedUntracked:
      return finished % 100 == 0 || finished == total;
    case SyncOutcomeKind::Downloaded:
      return finished % 25 == 0 || finished == total;
    case SyncOutcomeKind::SeedKept:
      return true;
  }
  return true;
}

Result<DriverResult> download_manifest_files(const net::HttpClient& client, core::Reporter& reporter,
                                             std::string_view phase, const std::vector<SyncPlanEntry>& plan,
                                             std::uint8_t start, std::uint8_t end, const DriverSettings& settings) {
  DriverResult out;
  TRY(sync_manifest_files_into(out, client, reporter, phase, plan, start, end, settings));
  return out;
}

Status sync_manifest_files_into(DriverResult& out, const net::HttpClient& client, core::Reporter& reporter,
                                std::string_view phase, const std::vector<SyncPlanEntry>& plan, std::uint8_t start,
                                std::uint8_t end, const DriverSettings& settings) {
  const Clock::time_point started = Clock::now();
  if (plan.empty()) {
    core::log_line_owned(fmt::format("download_manifest_files phase={} total=0 duration=0.00s", phase));
    return {};
  }
  TRY(check_case_conflicts(plan));
  const std::uint64_t total = plan.size();
  const unsigned workers =
      static_cast<unsigned>(std::min<std::uint64_t>(total, settings.workers.value_or(sync_worker_count())));
  core::log_line_owned(fmt::format("download_manifest_files phase={} total={} workers={}", phase, total, workers));

  PhaseProgress progress(plan, start, end);
  PhaseReporter phase_reporter(reporter, progress, settings.detail);
  TransferRate rate;
  WorkerGroup group(client, phase_reporter, plan, start, settings.file);
  group.start(workers);
  rate.at(Clock::now(), 0);
  Clock::time_point next_report = Clock::now() + kRunningReportEvery;
  // While a download runs and no file finishes, the percent moves with the
  // bytes received, the detail stays, and the speed is the current rate.
  const auto report_running = [&] {
    const Clock::time_point now = Clock::now();
    next_report = now + kRunningReportEvery;
    std::optional<std::string> speed = rate.at(now, group.received());
    if (!group.downloading()) return;
    model::LauncherProgress report = core::new_progress(
        install_progress::kStage, progress.advance(group.running_weight(progress)), phase_reporter.detail());
    report.speed = std::move(speed);
    phase_reporter.progress(std::move(report));
  };

  out.outcomes.reserve(plan.size());
  std::uint64_t finished = 0;
  // This thread's lines (the reports' among them) are written together while
  // results wait, and before it waits for the next: files that finish in a
  // burst (the small ones, which come last) then cost a write per batch
  // rather than per line. The batch goes, written, when the phase returns.
  core::LogBatch lines;
  const core::LogBatchScope gather(lines);
  while (finished < total) {
    std::optional<DoneQueue::Done> waiting = group.done().try_take();
    if (!waiting) {
      lines.flush();
      waiting = group.done().take_until(next_report);
    }
    if (!waiting) {
      report_running();
      continue;
    }
    DoneQueue::Done& done = *waiting;
    lines.add_taken(std::move(done.lines));
    if (!done.result) {
      // The rest are cancelled and joined before the error goes up; the files
      // that others put in place meanwhile are still handed back.
      group.stop();
      for (DoneQueue::Done& rest : group.done().take_rest()) {
        lines.add_taken(std::move(rest.lines));
        if (!rest.result) continue;
        out.outcomes.push_back(PlacedFile{rest.index, rest.result->kind});
      }
      return std::unexpected(std::move(done.result.error()));
    }
    SyncOutcome& outcome = *done.result;
    outcome.entry = done.index;
    ++finished;
    const std::uint64_t remaining = total - finished;
    const SyncPlanEntry& entry = plan[done.index];
    const bool logged = logs_finished_file(outcome.kind, finished, total);
    std::string detail;
    std::optional<std::string> speed = std::move(outcome.speed);
    switch (outcome.kind) {
      case SyncOutcomeKind::ReusedTracked:
      case SyncOutcomeKind::ReusedUntracked:
        ++out.reused;
        if (logged) {
          core::log_format("reused file {}/{} path={} source={} mode={} tracked={}", finished, total,
                           entry.normalized_path, entry.source, entry_mode_text(entry),
                           outcome.kind == SyncOutcomeKind::ReusedTracked ? "true" : "false");
        }
        detail =
            fmt::format(FMT_COMPILE(install_progress::kFileMatched), finished, total, remaining, entry.normalized_path);
        break;
      case SyncOutcomeKind::Downloaded:
        ++out.downloaded;
        if (logged) {
          core::log_format("downloaded file {}/{} path={} source={} mode={}", finished, total, entry.normalized_path,
                           entry.source, entry_mode_text(entry));
        }
        detail = fmt::format(FMT_COMPILE(install_progress::kFileDownloaded), finished, total, remaining,
                             entry.normalized_path);
        break;
      case SyncOutcomeKind::SeedKept:
        ++out.reused;
        core::log_format("seed file skipped {}/{} path={} source={}", finished, total, entry.normalized_path,
                         entry.source);
        detail = fmt::format(install_progress::kSeedFileKept, finished, total, remaining, entry.normalized_path);
        speed.reset();
        break;
    }
    // While downloads run, the speed is theirs together.
    const Clock::time_point now = Clock::now();
    if (std::optional<std::string> current = rate.at(now, group.received())) speed = std::move(current);
    progress.finished(done.index);
    model::LauncherProgress report = core::new_progress(
        install_progress::kStage, progress.advance(group.running_weight(progress)), std::move(detail));
    report.speed = std::move(speed);
    phase_reporter.progress(std::move(report));
    next_report = now + kRunningReportEvery;
    out.outcomes.push_back(PlacedFile{outcome.entry, outcome.kind});
  }
  group.stop();
  core::log_line_owned(
      fmt::format("download_manifest_files complete phase={} total={} downloaded={} reused={} duration={:.2f}s", phase,
                  total, out.downloaded, out.reused, base::seconds_since(started)));
  core::log_line_owned(
      fmt::format("download_manifest_files phase={} finished in {:.2f}s", phase, base::seconds_since(started)));
  return {};
}

}  // namespace tessary::sync
