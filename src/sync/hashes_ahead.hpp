#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/cancel_token.hpp"
#include "base/file_hash.hpp"
#include "platform/read_only_file.hpp"
#include "sync/profile_state.hpp"

// Hashes taken ahead of the plan. While an install fetches its manifests and
// plans, the larger files that the previous state tracks are hashed on
// threads of their own, largest first, so that a re-sync's hashing starts
// with the install rather than after its plan. A worker that comes to such a
// file takes the digest only while the file it opened is the one that was
// hashed: the same file, size and times, with a change time well before the
// hash began (a write in the same tick of the file clock could otherwise
// leave the times as they were). Otherwise it hashes the file itself, as it
// does every file that was not taken ahead.
namespace tessary::sync {

struct LocalHashScratch;

// Smaller files are hashed by the workers alone: their hash is a single read.
inline constexpr std::uint64_t kHashAheadMinBytes = std::uint64_t{64} << 10;
// How long before a hash a file must have last changed for the hash to stand.
inline constexpr std::chrono::nanoseconds kHashAheadSettled = std::chrono::seconds(1);

struct HashAheadItem {
  // As the plan writes a target: the scope's folder joined with the path.
  std::string target;
  std::uint64_t size = 0;
};

// The tracked files worth hashing ahead: managed, with a SHA-256, recorded
// with at least kHashAheadMinBytes, and a path that stays below its folder
// (assembly files below `data_dir`, game files below `game_dir`).
std::vector<HashAheadItem> hash_ahead_items(const TrackedFilesMap& tracked, const std::filesystem::path& data_dir,
                                            const std::filesystem::path& game_dir);

class HashesAhead {
 public:
  // Starts up to `threads` threads over the items (none without items); each
  // hash gives up after `local_limit`. A hash stands only for a file that last
  // changed at least `settled` before the hash began.
  HashesAhead(std::vector<HashAheadItem> items, unsigned threads, std::chrono::milliseconds local_limit,
              std::chrono::nanoseconds settled = kHashAheadSettled);
  HashesAhead(const HashesAhead&) = delete;
  HashesAhead& operator=(const HashesAhead&) = delete;
  // Stops every hash and joins the threads.
  ~HashesAhead();

  // No file is begun from now on; the hashes under way run to their end.
  void stop_taking();

  enum class Found { None, Hashed, TimedOut };
  struct Taken {
    Found found = Found::None;
    base::FileHash hash;
    // How long hashing the file took.
    std::chrono::steady_clock::duration took{};
  };
  // The SHA-256 of the file at `target` when it was hashed ahead and `opened`
  // (the stamp of the file the caller opened there) shows it unchanged since.
  // A hash under way is waited for, until `deadline` (TimedOut) or until
  // `cancel` is cancelled (None). A file not begun yet is left to the caller
  // and will not be begun (None).
  Taken take(std::string_view target, const platform::FileStamp& opened, const base::CancelToken* cancel,
             std::chrono::steady_clock::time_point deadline);

  // How many files were given to hash ahead.
  std::size_t files() const { return items_.size(); }

  // Whether the file at `target` is one of the items (hashed ahead or not).
  bool covers(std::string_view target) const { return index_.contains(target); }

  // How many files were hashed ahead so far.
  std::size_t hashed() const;

 private:
  enum class State { Waiting, Hashing, Hashed, Failed, Claimed };
  struct Slot {
    State state = State::Waiting;
    base::FileHash hash;
    platform::FileStamp stamp;
    std::int64_t began_ns = 0;
    std::chrono::steady_clock::duration took{};
  };

  void run();
  void hash_one(std::size_t index, LocalHashScratch& scratch);

  std::vector<HashAheadItem> items_;
  std::unordered_map<std::string_view, std::size_t> index_;
  std::chrono::milliseconds local_limit_;
  std::chrono::nanoseconds settled_;
  base::CancelToken cancel_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  std::size_t next_ = 0;
  std::size_t hashed_ = 0;
  bool taking_ = true;
  std::vector<std::thread> threads_;
};

}  // namespace tessary::sync
