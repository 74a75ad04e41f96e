#include "sync/sync_driver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/logging.hpp"
#include "platform/processor_info.hpp"

namespace tessary::sync {

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The plan indices handed to the workers and the results they hand back.
class WorkQueue {
 public:
  struct Done {
    std::size_t index = 0;
    Result<SyncOutcome> result;
  };

  void push_job(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(index);
    }
    job_ready_.notify_one();
  }

  // The next job, or none once the queue is closed.
  std::optional<std::size_t> take_job() {
    std::unique_lock lock(mutex_);
    job_ready_.wait(lock, [this] { return closed_ || !jobs_.empty(); });
    if (closed_) return std::nullopt;
    const std::size_t index = jobs_.front();
    jobs_.pop_front();
    return index;
  }

  void push_done(std::size_t index, Result<SyncOutcome> result) {
    {
      std::lock_guard lock(mutex_);
      done_.push_back(Done{index, std::move(result)});
    }
    done_ready_.notify_one();
  }

  Done take_done() {
    std::unique_lock lock(mutex_);
    done_ready_.wait(lock, [this] { return !done_.empty(); });
    Done done = std::move(done_.front());
    done_.pop_front();
    return done;
  }

  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      jobs_.clear();
    }
    job_ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable job_ready_;
  std::condition_variable done_ready_;
  std::deque<std::size_t> jobs_;
  std::deque<Done> done_;
  bool closed_ = false;
};

// The workers of one phase; cancelled and joined when the phase ends, however it ends.
class WorkerGroup {
 public:
  WorkerGroup(const net::HttpClient& client, core::Reporter& reporter, const std::vector<SyncPlanEntry>& plan,
              std::uint8_t percent, const FileSyncSettings& settings)
      : client_(client), reporter_(reporter), plan_(plan), percent_(percent), settings_(settings) {
    settings_.cancel = &cancel_;
  }
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  ~WorkerGroup() { stop(); }

  void start(unsigned count) {
    threads_.reserve(count);
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
  }

  WorkQueue& queue() { return queue_; }

  void stop() {
    cancel_.cancel();
    queue_.close();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
    threads_.clear();
  }

 private:
  void run() {
    while (auto index = queue_.take_job()) {
      Result<SyncOutcome> result = fail("manifest worker join error: the worker did not run to its end");
      try {
        result = sync_profile_file(client_, reporter_, plan_[*index], percent_, settings_);
      } catch (const std::exception& e) {
        result = fail(fmt::format("manifest worker join error: the worker failed: {}", e.what()));
      } catch (...) {
        result = fail("manifest worker join error: the worker failed");
      }
      queue_.push_done(*index, std::move(result));
    }
  }

  const net::HttpClient& client_;
  core::Reporter& reporter_;
  const std::vector<SyncPlanEntry>& plan_;
  std::uint8_t percent_;
  FileSyncSettings settings_;
  base::CancelToken cancel_;
  WorkQueue queue_;
  std::vector<std::thread> threads_;
};

std::string_view entry_mode_text(const SyncPlanEntry& entry) {
  return entry.mode == model::SyncMode::Seed ? "seed" : "managed";
}

}  // namespace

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

Status check_download_names(const std::vector<SyncPlanEntry>& plan) {
  std::unordered_map<TrackedFileKey, const SyncPlanEntry*, TrackedFileKeyHash> by_key;
  by_key.reserve(plan.size());
  for (const SyncPlanEntry& entry : plan) by_key.emplace(TrackedFileKey{entry.scope, entry.normalized_path}, &entry);
  for (const SyncPlanEntry& entry : plan) {
    const auto found = by_key.find(TrackedFileKey{entry.scope, entry.normalized_path + ".download"});
    if (found == by_key.end()) continue;
    return fail(fmt::format("sync conflict for {}:{} between {} and {}", sync_scope_text(entry.scope),
                            found->second->normalized_path, entry.source, found->second->source));
  }
  return {};
}

Result<DriverResult> download_manifest_files(const net::HttpClient& client, core::Reporter& reporter,
                                             std::string_view phase, const std::vector<SyncPlanEntry>& plan,
                                             std::uint8_t start, std::uint8_t end, const DriverSettings& settings) {
  const Clock::time_point started = Clock::now();
  if (plan.empty()) {
    core::log_line_owned(fmt::format("download_manifest_files phase={} total=0 duration=0.00s", phase));
    return DriverResult{};
  }
  TRY(check_download_names(plan));
  const std::uint64_t total = plan.size();
  const unsigned workers =
      static_cast<unsigned>(std::min<std::uint64_t>(total, settings.workers.value_or(sync_worker_count())));
  core::log_line_owned(fmt::format("download_manifest_files phase={} total={} workers={}", phase, total, workers));

  WorkerGroup group(client, reporter, plan, start, settings.file);
  std::size_t next = 0;
  for (; next < workers; ++next) group.queue().push_job(next);
  group.start(workers);

  DriverResult out;
  out.outcomes.reserve(plan.size());
  std::uint64_t finished = 0;
  while (finished < total) {
    WorkQueue::Done done = group.queue().take_done();
    if (!done.result) {
      // The rest are cancelled and joined before the error goes up.
      group.stop();
      return std::unexpected(std::move(done.result.error()));
    }
    SyncOutcome& outcome = *done.result;
    ++finished;
    const std::uint64_t remaining = total - finished;
    const SyncPlanEntry& entry = outcome.entry;
    const bool logged = logs_finished_file(outcome.kind, finished, total);
    std::string detail;
    std::optional<std::string> speed = outcome.speed;
    switch (outcome.kind) {
      case SyncOutcomeKind::ReusedTracked:
      case SyncOutcomeKind::ReusedUntracked:
        ++out.reused;
        if (logged) {
          core::log_line_owned(fmt::format("reused file {}/{} path={} source={} mode={} tracked={}", finished, total,
                                           entry.normalized_path, entry.source, entry_mode_text(entry),
                                           outcome.kind == SyncOutcomeKind::ReusedTracked ? "true" : "false"));
        }
        detail = fmt::format("Обработано {}/{}; осталось {}. Последний совпавший файл: {}", finished, total, remaining,
                             entry.normalized_path);
        break;
      case SyncOutcomeKind::Downloaded:
        ++out.downloaded;
        if (logged) {
          core::log_line_owned(fmt::format("downloaded file {}/{} path={} source={} mode={}", finished, total,
                                           entry.normalized_path, entry.source, entry_mode_text(entry)));
        }
        detail = fmt::format("Обработано {}/{}; осталось {}. Последний скачанный файл: {}", finished, total, remaining,
                             entry.normalized_path);
        break;
      case SyncOutcomeKind::SeedKept:
        ++out.reused;
        core::log_line_owned(fmt::format("seed file skipped {}/{} path={} source={}", finished, total,
                                         entry.normalized_path, entry.source));
        detail = fmt::format("Обработано {}/{}; осталось {}. Seed-файл уже существует: {}", finished, total, remaining,
                             entry.normalized_path);
        speed.reset();
        break;
    }
    model::LauncherProgress report =
        core::new_progress("install", sync_progress_percent(finished, total, start, end), std::move(detail));
    report.speed = std::move(speed);
    reporter.progress(std::move(report));
    out.outcomes.push_back(std::move(outcome));
    if (next < plan.size()) group.queue().push_job(next++);
  }
  group.stop();
  core::log_line_owned(
      fmt::format("download_manifest_files complete phase={} total={} downloaded={} reused={} duration={:.2f}s", phase,
                  total, out.downloaded, out.reused, seconds_since(started)));
  core::log_line_owned(
      fmt::format("download_manifest_files phase={} finished in {:.2f}s", phase, seconds_since(started)));
  return out;
}

}  // namespace tessary::sync
