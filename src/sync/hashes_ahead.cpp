#include "sync/hashes_ahead.hpp"

#include <algorithm>
#include <utility>

#include "base/path_text.hpp"
#include "sync/file_sync.hpp"
#include "sync/relative_path.hpp"

namespace tessary::sync {

namespace {

using Clock = std::chrono::steady_clock;

// A worker waiting for a hash under way looks at its own token this often.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

}  // namespace

std::vector<HashAheadItem> hash_ahead_items(const TrackedFilesMap& tracked, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir) {
  std::vector<HashAheadItem> items;
  for (const auto& [key, record] : tracked) {
    if (record.mode != model::SyncMode::Managed || record.sha256.empty() || record.size < kHashAheadMinBytes) {
      continue;
    }
    // Only a path the plan would take as it stands: the target is then the plan's own.
    const auto valid = validate_manifest_path(key.path);
    if (!valid || *valid != key.path) continue;
    const std::filesystem::path& folder = key.scope == SyncScope::Assembly ? data_dir : game_dir;
    items.push_back(
        HashAheadItem{base::utf8_of((folder / base::path_from_utf8(key.path)).make_preferred()), record.size});
  }
  return items;
}

HashesAhead::HashesAhead(std::vector<HashAheadItem> items, unsigned threads, std::chrono::milliseconds local_limit,
                         std::chrono::nanoseconds settled)
    : items_(std::move(items)), local_limit_(local_limit), settled_(settled) {
  // Largest first, so that the longest hashes do not come last.
  std::sort(items_.begin(), items_.end(), [](const HashAheadItem& a, const HashAheadItem& b) {
    return a.size != b.size ? a.size > b.size : a.target < b.target;
  });
  slots_.resize(items_.size());
  index_.reserve(items_.size());
  for (std::size_t i = 0; i < items_.size(); ++i) index_.emplace(items_[i].target, i);
  const std::size_t count = std::min<std::size_t>(threads, items_.size());
  threads_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
}

HashesAhead::~HashesAhead() {
  cancel_.cancel();
  stop_taking();
  for (std::thread& thread : threads_) thread.join();
}

void HashesAhead::stop_taking() {
  std::lock_guard lock(mutex_);
  taking_ = false;
}

std::size_t HashesAhead::hashed() const {
  std::lock_guard lock(mutex_);
  return hashed_;
}

void HashesAhead::run() {
  // The thread's scratch lives in its function, not as its thread's own
  // objects (which mingw's runtime may free before their destructors run).
  LocalHashScratch scratch;
  while (true) {
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      while (next_ < slots_.size() && slots_[next_].state != State::Waiting) ++next_;
      if (!taking_ || next_ == slots_.size()) return;
      index = next_++;
      slots_[index].state = State::Hashing;
    }
    hash_one(index, scratch);
  }
}

void HashesAhead::hash_one(std::size_t index, LocalHashScratch& scratch) {
  Slot done;
  done.began_ns = platform::file_clock_now_ns();
  const Clock::time_point began = Clock::now();
  bool ok = false;
  if (auto file = platform::ReadOnlyFile::open_utf8(items_[index].target)) {
    if (auto before = file->opened_stamp()) {
      auto hash = scratch.hash(*file, base::DigestKind::Sha256, base::FileHashStop{&cancel_, began + local_limit_});
      const auto after = file->stamp();
      // A file that changed while it was read is left to the worker.
      if (hash && after && *after == *before && hash->size == before->size) {
        done.hash = std::move(*hash);
        done.stamp = *before;
        done.took = Clock::now() - began;
        ok = true;
      }
    }
  }
  {
    std::lock_guard lock(mutex_);
    Slot& slot = slots_[index];
    if (ok) {
      done.state = State::Hashed;
      slot = std::move(done);
      ++hashed_;
    } else {
      slot.state = State::Failed;
    }
  }
  changed_.notify_all();
}

HashesAhead::Taken HashesAhead::take(std::string_view target, const platform::FileStamp& opened,
                                     const base::CancelToken* cancel, Clock::time_point deadline) {
  const auto found = index_.find(target);
  if (found == index_.end()) return {};
  std::unique_lock lock(mutex_);
  Slot& slot = slots_[found->second];
  if (slot.state == State::Waiting) {
    slot.state = State::Claimed;
    return {};
  }
  while (slot.state == State::Hashing) {
    if (cancel != nullptr && cancel->cancelled()) return {};
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return Taken{Found::TimedOut, {}, {}};
    changed_.wait_until(lock, std::min(deadline, now + kWaitSlice));
  }
  if (slot.state != State::Hashed || slot.stamp != opened || slot.stamp.changed_ns > slot.began_ns - settled_.count()) {
    return {};
  }
  // Each hash is taken once: the plan names a target once.
  slot.state = State::Claimed;
  return Taken{Found::Hashed, std::move(slot.hash), slot.took};
}

}  // namespace tessary::sync
