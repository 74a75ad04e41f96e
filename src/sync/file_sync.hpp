#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/cancel_token.hpp"
#include "base/error.hpp"
#include "base/file_hash.hpp"
#include "core/logging.hpp"
#include "core/reporter.hpp"
#include "net/http_client.hpp"
#include "sync/sync_plan.hpp"

// Bringing one planned file into place: the file on disk is kept when its
// digest matches (a seed file whenever it exists), otherwise it is downloaded
// with up to three attempts. A download streams into a temporary file of its
// own beside the target (download_temp_path), created exclusively, while its
// digest runs over the bytes as they arrive; only the file this download
// wrote, and only once its digest matched, is renamed over the target, so the
// target is never half written and the old file stays until a verified one
// replaces it.
namespace tessary::platform {
class ReadOnlyFile;
}

namespace tessary::sync {

class CheckedFolders;
class HashesAhead;

// How the per-file sync brought its file into place.
enum class SyncOutcomeKind { ReusedTracked, ReusedUntracked, Downloaded, SeedKept };

struct SyncOutcome {
  // The entry's place in the plan that the driver ran (0 for a single file);
  // the outcome refers to the entry rather than holding a copy of it.
  std::size_t entry = 0;
  // The download's (or the hash check's) rate; none for a kept seed file and
  // an empty download.
  std::optional<std::string> speed;
  SyncOutcomeKind kind = SyncOutcomeKind::Downloaded;
};

// What the sync state needs of a finished file: its entry's place in the plan
// and how it was brought into place (an outcome without its rate, which only
// its report carries), sixteen bytes.
struct PlacedFile {
  std::size_t entry = 0;
  SyncOutcomeKind kind = SyncOutcomeKind::Downloaded;
};

// What a worker keeps from one file's hash to the next: the buffer and a
// digest of each kind. The worker holds it, not its thread: mingw's runtime
// may free a thread's own objects before their destructors run when the
// thread ends, and a digest freed then crashed the Windows harness.
struct LocalHashScratch {
  LocalHashScratch();
  std::unique_ptr<char[]> buffer;
  std::optional<base::Digest> sha256;
  std::optional<base::Digest> sha1;

  base::Digest& digest(base::DigestKind kind);
  // The open file's digest from where it stands, read through the buffer.
  Result<base::FileHash> hash(platform::ReadOnlyFile& file, base::DigestKind kind, const base::FileHashStop& stop);
};

// The most a download of an entry without a size may bring: 4 GiB.
inline constexpr std::uint64_t kDownloadSizeLimitWithoutSize = std::uint64_t{4} << 30;

// What one worker's downloads have received, read by another thread for the
// progress shown while they run.
struct DownloadBytes {
  // Whether a download is being sent or received.
  std::atomic<bool> running{false};
  // The running (or last) attempt's body so far.
  std::atomic<std::uint64_t> attempt{0};
  // The bodies of every attempt together.
  std::atomic<std::uint64_t> total{0};
};

// The limits of the per-file sync; the defaults are the launcher's.
struct FileSyncSettings {
  int attempts = 3;
  // One attempt's whole download.
  std::chrono::milliseconds attempt_timeout = std::chrono::seconds(900);
  // Connecting to the file's host; a connect that gives up is a request that failed.
  std::chrono::milliseconds connect_limit = std::chrono::seconds(15);
  // No data for this long fails the attempt, however far the attempt's limit is.
  std::chrono::milliseconds stall_limit = std::chrono::seconds(20);
  // The wait after failed attempt n is n times this.
  std::chrono::milliseconds retry_wait = std::chrono::milliseconds(900);
  // Hashing one file on disk.
  std::chrono::milliseconds local_limit = std::chrono::seconds(180);
  // The most a file without a manifest size may bring.
  std::uint64_t size_limit_without_size = kDownloadSizeLimitWithoutSize;
  // When cancelled, a running download, hash or wait stops at once and the
  // call fails without a further attempt.
  const base::CancelToken* cancel = nullptr;
  // The calling worker's scratch; none: one is made for the file.
  LocalHashScratch* scratch = nullptr;
  // The hashes taken ahead of the plan, when there are any: a file on disk
  // whose SHA-256 was taken ahead, and that is unchanged since, is not read again.
  HashesAhead* ahead = nullptr;
  // The previous sync state's records: a file of theirs that stands where a
  // folder of the entry must be, or a folder at the entry's target that holds
  // only files of theirs, is removed to make way. None: nothing is removed,
  // and what stands in the way fails the file.
  const TrackedFilesMap* tracked = nullptr;
  // The calling worker's batch: the lines of a file that is judged on disk
  // (no download) gather there, for the worker to hand to whoever writes its
  // results; a file that is to be downloaded has them written first, and its
  // later lines go out as they come. None: every line goes out at once.
  core::LogBatch* lines = nullptr;
  // Counts the bytes of the downloads as they arrive; none: not counted.
  DownloadBytes* received = nullptr;
  // The folders that the phase found free of links so far; none: the way to
  // each file is looked at for it.
  CheckedFolders* folders = nullptr;
};

// Removes the file when it is there; a failure is ignored.
void remove_quietly(const std::filesystem::path& path);

// The longest file name that the file systems take: 255 bytes (in UTF-8,
// which is never shorter than the UTF-16 that Windows counts).
inline constexpr std::size_t kLongestFileName = 255;

// A temporary file of one download of the target, beside it:
// "{name}.{pid}-{n}-{token}.download", with this process's id, a count of its
// downloads and a random token drawn once per process, so that no other
// download, of this process or another, uses the name. When the whole would
// pass kLongestFileName, the target's name is cut short (at the end of a
// character) before the suffix, which keeps the name unique.
std::filesystem::path download_temp_path(const std::filesystem::path& target);

// Whether a file name is one that download_temp_path makes.
bool is_download_temp_name(std::string_view file_name);

// The digest that checks an entry: its SHA-256, else its SHA-1, else none.
struct ExpectedDigest {
  base::DigestKind kind = base::DigestKind::Sha256;
  std::string hex;
};
std::optional<ExpectedDigest> expected_digest(const SyncPlanEntry& entry);

// "manifest file failed to download reason={} path={} url={}"
void log_manifest_file_failed(std::string_view path, std::string_view url, std::string_view reason);

// A download's failure: `local` when writing the file failed (the reason is
// then "failed to write {temp}"), else a transfer failure: "request failed"
// (with the client's error), "http status {}", "download stalled for {}s",
// "download timed out after {}s" or "failed to read response body: {}".
// A body that passes the entry's size ("download larger than its manifest
// size", download_too_large_text) is stopped at once and not tried again.
struct DownloadFailure {
  Error error;
  bool local = false;
  bool cancelled = false;
  bool final = false;
};

inline constexpr std::string_view kDownloadLargerThanManifest = "download larger than its manifest size";

// The entry's size, or the limit for an entry without one.
std::uint64_t download_size_limit(const SyncPlanEntry& entry,
                                  std::uint64_t without_size = kDownloadSizeLimitWithoutSize);

// What a body past the limit of download_size_limit is told as: "download
// larger than its manifest size", or for an entry without a size "download
// larger than {limit} without a manifest size" ("4 GiB"; a limit of no whole
// GiB in bytes: "65536 bytes").
std::string download_too_large_text(const SyncPlanEntry& entry,
                                    std::uint64_t without_size = kDownloadSizeLimitWithoutSize);

// Streams the body of a 2xx reply to the entry's URL into `temp` (its folder
// must exist), computing the digest that checks the entry on the way (its
// SHA-256, else its SHA-1); nothing is held in memory. A write failure keeps
// the system's reason as its cause. On any failure the temporary file is removed.
std::expected<base::FileDigest, DownloadFailure> download_file_streaming(const net::HttpClient& client,
                                                                         const SyncPlanEntry& entry,
                                                                         const std::filesystem::path& temp,
                                                                         const FileSyncSettings& settings = {});

// Checks the downloaded temporary file against the entry and renames it over
// the target. With a SHA-256 the streamed digest decides ("sha256 mismatch
// for {}"); with only a SHA-1 the streamed SHA-1 does (the file is hashed
// only when the download carries none) ("sha1 mismatch for {}");
// without either, a size above 0 must match ("size mismatch for {}: expected
// {} bytes, got {}"). A refused file is deleted. A rename that fails is tried
// once more after the target was removed, but only while the temporary file
// is still there ("failed to finalize {}"); its failure is `final` (no
// further attempt fetches the file again for it) unless the system tells of
// a file that another program holds, which may let go. Hashing
// the file that takes longer than the local limit ends the whole call ("local
// finalize timed out after {}s"), with no further attempt.
struct FinalizeFailure {
  Error error;
  bool ends_call = false;
  bool final = false;
};
std::expected<void, FinalizeFailure> finalize_downloaded_file(const SyncPlanEntry& entry,
                                                              const std::filesystem::path& temp,
                                                              const base::FileDigest& downloaded,
                                                              const FileSyncSettings& settings = {});

// Brings the entry's file into place and tells how. Retries are reported
// with `percent` ("Повторная попытка {}/{}: {}"); a local failure (writing,
// making folders, a rename that cannot succeed by waiting) and a body too
// large end the call at once. A folder on the way that is a symbolic link
// fails it before anything is written ("{folder} is a symbolic link, which is
// not followed"), and so does what stands in the way that the settings'
// tracked records do not name ("{path} stands where a folder of {relative
// path} must be, and the launcher did not place it"; "{target} is a folder
// holding {path}, which the launcher did not place"). Fails with the last
// attempt's "download failed path={} url={} reason={}" or "finalize failed
// path={} url={} reason={}" (the reason's causes below it), with "local hash check timed out after {}s" or
// "local finalize timed out after {}s", or
// with "file sync cancelled" once the settings' token is cancelled.
Result<SyncOutcome> sync_profile_file(const net::HttpClient& client, core::Reporter& reporter,
                                      const SyncPlanEntry& entry, std::uint8_t percent,
                                      const FileSyncSettings& settings = {});

inline constexpr std::string_view kFileSyncCancelled = "file sync cancelled";

}  // namespace tessary::sync
