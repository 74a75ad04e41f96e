#include "sync/file_sync.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

#include "base/durations.hpp"
#include "base/path_text.hpp"
#include "core/logging.hpp"
#include "net/api_exchange.hpp"
#include "platform/file_links.hpp"
#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"
#include "sync/hashes_ahead.hpp"
#include "sync/relative_path.hpp"
#include "sync/transfer_speed.hpp"

namespace tessary::sync {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLocalHashPieceBytes = std::size_t{1} << 16;

bool is_cancelled(const FileSyncSettings& settings) {
  return settings.cancel != nullptr && settings.cancel->cancelled();
}

// "mode={} scope={} path={} source={} managed={}" of the decision lines.
std::string entry_fields(const SyncPlanEntry& entry) {
  return fmt::format("mode={} scope={} path={} source={} managed={}", model::sync_mode_text(entry.mode),
                     sync_scope_text(entry.scope), entry.normalized_path, entry.source, net::yes_no(entry.managed));
}

// Renames the temporary file over the target; when that fails while the
// temporary file is still there, removes an existing target and renames once
// more. A temporary file that is gone (another process moved it) never costs
// the target.
Status move_into_place(const std::filesystem::path& temp, const std::filesystem::path& target) {
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (!ec) return {};
  const auto finalize_failed = [&target](const std::error_code& error) {
    return fail(fmt::format("failed to finalize {}", base::utf8_of(target)), platform::os_error(error.value()));
  };
  std::error_code temp_ec;
  if (platform::entry_type(temp, temp_ec) != std::filesystem::file_type::regular) {
    return finalize_failed(ec);
  }
  std::error_code status_ec;
  const auto type = platform::entry_type(target, status_ec);
  if (!status_ec && type != std::filesystem::file_type::not_found) {
    std::error_code remove_ec;
    std::filesystem::remove(target, remove_ec);
    if (remove_ec) return finalize_failed(remove_ec);
  }
  ec.clear();
  std::filesystem::rename(temp, target, ec);
  if (ec) return finalize_failed(ec);
  return {};
}

// Hashes the file within the local limit; none when the limit passed.
std::optional<Result<base::FileHash>> hash_within_limit(const std::filesystem::path& path, base::DigestKind kind,
                                                        const FileSyncSettings& settings) {
  const base::FileHashStop stop{settings.cancel, Clock::now() + settings.local_limit};
  auto hash = base::hash_file_hex(path, kind, stop);
  if (!hash && hash.error().kind() == ErrorKind::Stopped && !is_cancelled(settings)) return std::nullopt;
  return hash;
}

}  // namespace

LocalHashScratch::LocalHashScratch() : buffer(new char[kLocalHashPieceBytes]) {}

base::Digest& LocalHashScratch::digest(base::DigestKind kind) {
  std::optional<base::Digest>& kept = kind == base::DigestKind::Sha1 ? sha1 : sha256;
  if (!kept) kept.emplace(kind);
  return *kept;
}

Result<base::FileHash> LocalHashScratch::hash(platform::ReadOnlyFile& file, base::DigestKind kind,
                                              const base::FileHashStop& stop) {
  const base::PieceReader read = [&file](std::span<char> into) -> Result<std::size_t> {
    auto got = file.read(into);
    if (!got) return std::unexpected(Error(got.error().message()));
    return *got;
  };
  return base::hash_pieces(digest(kind), std::span<char>(buffer.get(), kLocalHashPieceBytes), read, stop);
}

namespace {

// The open file's digest within the local limit; none when the limit passed.
std::optional<Result<base::FileHash>> hash_open_within_limit(platform::ReadOnlyFile& file, base::DigestKind kind,
                                                             const FileSyncSettings& settings) {
  std::optional<LocalHashScratch> own;
  LocalHashScratch& scratch = settings.scratch != nullptr ? *settings.scratch : own.emplace();
  auto hash = scratch.hash(file, kind, base::FileHashStop{settings.cancel, Clock::now() + settings.local_limit});
  if (!hash && hash.error().kind() == ErrorKind::Stopped && !is_cancelled(settings)) return std::nullopt;
  return hash;
}

Error local_hash_timed_out(const FileSyncSettings& settings) {
  return Error(fmt::format("local hash check timed out after {}s", base::whole_seconds(settings.local_limit)));
}

// What the hash of the file on disk says: a result, or none to download. The
// speed is of the time since `started`, or of `took` for a hash taken ahead.
std::optional<Result<SyncOutcome>> judge_hash(const SyncPlanEntry& entry, const ExpectedDigest& expected,
                                              std::optional<Result<base::FileHash>> hash, Clock::time_point started,
                                              const FileSyncSettings& settings,
                                              std::optional<Clock::duration> took = std::nullopt) {
  if (!hash) return Result<SyncOutcome>(std::unexpected(local_hash_timed_out(settings)));
  if (is_cancelled(settings)) return Result<SyncOutcome>(fail(std::string(kFileSyncCancelled)));
  if (!*hash) {
    log_manifest_file_failed(entry.normalized_path, entry.url,
                             fmt::format("hash check failed: {}", hash->error().message()));
    core::log_line_owned(fmt::format("sync file download reason=hash_check_failed {}", entry_fields(entry)));
    return std::nullopt;
  }
  const base::FileHash& actual = **hash;
  if (actual.hex == expected.hex) {
    core::log_line_owned(
        fmt::format("sync file skip reason=hash_match {} tracked={}", entry_fields(entry), net::yes_no(entry.tracked)));
    const auto kind = entry.tracked ? SyncOutcomeKind::ReusedTracked : SyncOutcomeKind::ReusedUntracked;
    return Result<SyncOutcome>(
        SyncOutcome{0, format_transfer_speed(actual.size, took.value_or(Clock::now() - started)), kind});
  }
  core::log_line_owned(fmt::format("sync file overwrite reason=hash_mismatch {} url={} expected={} actual={}",
                                   entry_fields(entry), entry.url, expected.hex, actual.hex));
  return std::nullopt;
}

// The file's SHA-256 when it was taken ahead and the open file is unchanged
// since (none in `first` when waiting for it passed the local limit), with
// how long that hash took; none when the worker is to hash the file itself.
std::optional<std::pair<std::optional<Result<base::FileHash>>, Clock::duration>> take_hash_ahead(
    const SyncPlanEntry& entry, const ExpectedDigest& expected, const platform::ReadOnlyFile& file,
    Clock::time_point started, const FileSyncSettings& settings) {
  if (settings.ahead == nullptr || expected.kind != base::DigestKind::Sha256) return std::nullopt;
  const auto stamp = file.stamp();
  if (!stamp) return std::nullopt;
  HashesAhead::Taken taken =
      settings.ahead->take(entry.target, *stamp, settings.cancel, started + settings.local_limit);
  switch (taken.found) {
    case HashesAhead::Found::None:
      return std::nullopt;
    case HashesAhead::Found::TimedOut:
      return std::pair(std::optional<Result<base::FileHash>>(), Clock::duration{});
    case HashesAhead::Found::Hashed:
      break;
  }
  return std::pair(std::optional<Result<base::FileHash>>(std::move(taken.hash)), taken.took);
}

// What the file on disk says before any download: a result, or none to download.
std::optional<Result<SyncOutcome>> check_existing(const SyncPlanEntry& entry, Clock::time_point started,
                                                  const FileSyncSettings& settings) {
  // The common case, a regular file with a digest to check, costs one open:
  // it refuses a link and anything but a regular file, and the hash reads
  // the file it opened. Every other case is told apart by a look at the name.
  if (entry.mode != model::SyncMode::Seed) {
    if (const std::optional<ExpectedDigest> expected = expected_digest(entry)) {
      if (auto file = platform::ReadOnlyFile::open(base::path_from_utf8(entry.target))) {
        if (auto ahead = take_hash_ahead(entry, *expected, *file, started, settings)) {
          return judge_hash(entry, *expected, std::move(ahead->first), started, settings, ahead->second);
        }
        return judge_hash(entry, *expected, hash_open_within_limit(*file, expected->kind, settings), started, settings);
      }
    }
  }
  std::error_code ec;
  // A link at the target is looked at as itself: its file is never hashed,
  // and a download replaces the link.
  const auto type = platform::entry_type(base::path_from_utf8(entry.target), ec);
  if (ec || type == std::filesystem::file_type::not_found) {
    core::log_line_owned(fmt::format("sync file download reason=missing {}", entry_fields(entry)));
    return std::nullopt;
  }
  if (entry.mode == model::SyncMode::Seed) {
    core::log_line_owned(fmt::format("sync file skip reason=exists {} target={}", entry_fields(entry), entry.target));
    return Result<SyncOutcome>(SyncOutcome{0, std::nullopt, SyncOutcomeKind::SeedKept});
  }
  const std::optional<ExpectedDigest> expected = expected_digest(entry);
  if (!expected) {
    core::log_line_owned(fmt::format("sync file download reason=metadata_missing {}", entry_fields(entry)));
    return std::nullopt;
  }
  // Only a regular file is hashed: opening a FIFO would wait for a writer for good.
  if (type != std::filesystem::file_type::regular) {
    log_manifest_file_failed(entry.normalized_path, entry.url, "hash check failed: not a regular file");
    core::log_line_owned(fmt::format("sync file download reason=hash_check_failed {}", entry_fields(entry)));
    return std::nullopt;
  }
  // A regular file that could not be opened above: its open failure is told.
  return judge_hash(entry, *expected, hash_within_limit(base::path_from_utf8(entry.target), expected->kind, settings),
                    started, settings);
}

// One attempt's failure as the attempt's message.
struct AttemptFailure {
  Error error;
  bool cancelled = false;
  // No further attempt can do better (a local failure, a body too large).
  bool final = false;
};

// "{kind} failed path={} url={} reason={}" with the reason's own text, its
// causes kept below it.
Error failed_attempt(std::string_view kind, const SyncPlanEntry& entry, Error reason) {
  std::string text =
      fmt::format("{} failed path={} url={} reason={}", kind, entry.normalized_path, entry.url, reason.message());
  if (const Error* cause = reason.cause()) return Error(std::move(text), *cause);
  return Error(std::move(text));
}

// The first folder between the entry's scope folder and its file that is a
// symbolic link; none when there is none.
std::optional<std::filesystem::path> link_on_the_way(const SyncPlanEntry& entry) {
  const std::string rel = normalize_relative_path(entry.normalized_path);
  // The scope folder: the target without the components of its relative
  // path, which the planned target ends with.
  const std::string_view target = entry.target;
  if (target.size() > rel.size() && target.ends_with(rel) && target[target.size() - rel.size() - 1] == '/') {
    return link_below(base::path_from_utf8(target.substr(0, target.size() - rel.size() - 1)), rel);
  }
  std::filesystem::path folder = base::path_from_utf8(entry.target);
  for (std::size_t parts = static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/')) + 1; parts > 0; --parts) {
    folder = folder.parent_path();
  }
  return link_below(folder, rel);
}

}  // namespace

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::filesystem::path download_temp_path(const std::filesystem::path& target) {
  std::filesystem::path temp = target;
  temp += ".download";
  return temp;
}

std::optional<ExpectedDigest> expected_digest(const SyncPlanEntry& entry) {
  if (!entry.sha256.empty()) return ExpectedDigest{base::DigestKind::Sha256, entry.sha256};
  if (!entry.sha1.empty()) return ExpectedDigest{base::DigestKind::Sha1, entry.sha1};
  return std::nullopt;
}

void log_manifest_file_failed(std::string_view path, std::string_view url, std::string_view reason) {
  core::log_line_owned(fmt::format("manifest file failed to download reason={} path={} url={}", reason, path, url));
}

std::uint64_t download_size_limit(const SyncPlanEntry& entry) {
  return entry.size > 0 ? entry.size : kDownloadSizeLimitWithoutSize;
}

std::expected<base::FileDigest, DownloadFailure> download_file_streaming(const net::HttpClient& client,
                                                                         const SyncPlanEntry& entry,
                                                                         const std::filesystem::path& temp,
                                                                         const FileSyncSettings& settings) {
  const std::string& url = entry.url;
  net::HttpRequest request;
  request.url = url;
  request.headers = {{"accept", "*/*"}};
  request.timeout = settings.attempt_timeout;
  request.connect_timeout = settings.connect_limit;
  request.stall_limit = settings.stall_limit;
  request.cancel = settings.cancel;
  const std::optional<ExpectedDigest> digest = expected_digest(entry);
  request.sink = net::FileSink{temp, digest ? digest->kind : base::DigestKind::Sha256, download_size_limit(entry)};
  // A file left at the temporary name (a link, or the rest of an attempt that
  // was killed) is never written through: the sink creates the file anew.

  if (DownloadBytes* bytes = settings.received; bytes != nullptr) {
    bytes->attempt.store(0, std::memory_order_relaxed);
    bytes->running.store(true, std::memory_order_relaxed);
    request.on_progress = [bytes, counted = std::uint64_t{0}](std::uint64_t received,
                                                              std::optional<std::uint64_t>) mutable {
      bytes->total.fetch_add(received - counted, std::memory_order_relaxed);
      bytes->attempt.store(received, std::memory_order_relaxed);
      counted = received;
    };
  }

  const Clock::time_point sent = Clock::now();
  net::HttpResult result = client.send(request);
  if (settings.received != nullptr) settings.received->running.store(false, std::memory_order_relaxed);
  if (result && !result->is_success()) {
    return std::unexpected(DownloadFailure{Error(fmt::format("http status {}", result->status_text()))});
  }
  if (result && result->file) return std::move(*result->file);
  if (result)
    return std::unexpected(DownloadFailure{Error(fmt::format("failed to write {}", base::utf8_of(temp))), true});

  net::HttpFailure& failure = result.error();
  remove_quietly(temp);
  switch (failure.kind) {
    case net::HttpFailureKind::Cancelled:
      return std::unexpected(DownloadFailure{Error(std::string(kFileSyncCancelled)), false, true});
    case net::HttpFailureKind::Write:
      // "failed to write {temp}" with the system's reason.
      return std::unexpected(DownloadFailure{std::move(failure.error), true});
    case net::HttpFailureKind::TooLarge:
      return std::unexpected(DownloadFailure{Error(std::string(kDownloadLargerThanManifest), std::move(failure.error)),
                                             false, false, true});
    case net::HttpFailureKind::Timeout:
      // Giving up on the connect, long before the attempt's limit, is a
      // request that failed.
      if (failure.status == 0 && Clock::now() - sent < settings.attempt_timeout) break;
      if (failure.status == 0 || net::is_success_status(failure.status)) {
        return std::unexpected(DownloadFailure{
            Error(fmt::format("download timed out after {}s", base::whole_seconds(settings.attempt_timeout)))});
      }
      break;
    case net::HttpFailureKind::Stall:
      if (failure.status == 0 || net::is_success_status(failure.status)) {
        return std::unexpected(
            DownloadFailure{Error(fmt::format("download stalled for {}s", base::whole_seconds(settings.stall_limit)))});
      }
      break;
    default:
      break;
  }
  if (failure.status != 0 && !net::is_success_status(failure.status)) {
    return std::unexpected(DownloadFailure{Error(fmt::format("http status {}", net::status_text(failure.status)))});
  }
  if (failure.status == 0) {
    return std::unexpected(DownloadFailure{Error("request failed", std::move(failure.error))});
  }
  return std::unexpected(DownloadFailure{Error("failed to read response body", std::move(failure.error))});
}

std::expected<void, FinalizeFailure> finalize_downloaded_file(const SyncPlanEntry& entry,
                                                              const std::filesystem::path& temp,
                                                              const base::FileDigest& downloaded,
                                                              const FileSyncSettings& settings) {
  const auto refuse = [&temp](std::string message, bool ends_call = false) {
    remove_quietly(temp);
    return std::unexpected(FinalizeFailure{Error(std::move(message)), ends_call});
  };
  if (!entry.sha256.empty()) {
    if (downloaded.sha256_hex != entry.sha256)
      return refuse(fmt::format("sha256 mismatch for {}", entry.normalized_path));
  } else if (!entry.sha1.empty()) {
    // The sink streamed the SHA-1; a file written otherwise is hashed here.
    std::string hex = downloaded.sha1_hex;
    if (hex.empty()) {
      auto hash = hash_within_limit(temp, base::DigestKind::Sha1, settings);
      if (!hash) {
        return refuse(fmt::format("local finalize timed out after {}s", base::whole_seconds(settings.local_limit)),
                      true);
      }
      if (!*hash) return refuse(hash->error().message());
      hex = std::move((*hash)->hex);
    }
    if (hex != entry.sha1) return refuse(fmt::format("sha1 mismatch for {}", entry.normalized_path));
  } else if (entry.size > 0 && downloaded.size != entry.size) {
    return refuse(fmt::format("size mismatch for {}: expected {} bytes, got {}", entry.normalized_path, entry.size,
                              downloaded.size));
  }
  if (auto moved = move_into_place(temp, base::path_from_utf8(entry.target)); !moved) {
    remove_quietly(temp);
    return std::unexpected(FinalizeFailure{std::move(moved.error())});
  }
  return {};
}

Result<SyncOutcome> sync_profile_file(const net::HttpClient& client, core::Reporter& reporter,
                                      const SyncPlanEntry& entry, std::uint8_t percent,
                                      const FileSyncSettings& settings) {
  const Clock::time_point started = Clock::now();
  // A folder on the way that is a link would have the file written elsewhere.
  if (const std::optional<std::filesystem::path> link = link_on_the_way(entry)) {
    Error error = failed_attempt("finalize", entry,
                                 Error(fmt::format("{} is a symbolic link, which is not followed", link->string())));
    log_manifest_file_failed(entry.normalized_path, entry.url, error.chain());
    return std::unexpected(std::move(error));
  }
  {
    std::optional<core::LogBatchScope> gather;
    if (settings.lines != nullptr) gather.emplace(*settings.lines);
    if (auto decided = check_existing(entry, started, settings)) return std::move(*decided);
  }
  // What the look at the disk said is on record before the network is asked.
  if (settings.lines != nullptr) settings.lines->flush();

  const std::filesystem::path temp = download_temp_path(base::path_from_utf8(entry.target));
  std::optional<Error> last_error;
  for (int attempt = 1; attempt <= settings.attempts; ++attempt) {
    if (is_cancelled(settings)) return fail(std::string(kFileSyncCancelled));
    std::optional<AttemptFailure> failed;
    std::error_code ec;
    std::filesystem::create_directories(base::path_from_utf8(entry.target).parent_path(), ec);
    if (ec) {
      failed = AttemptFailure{
          failed_attempt(
              "finalize", entry,
              Error(fmt::format("failed to create {}", base::utf8_of(base::path_from_utf8(entry.target).parent_path())),
                    platform::os_error(ec.value()))),
          false, true};
    } else if (auto downloaded = download_file_streaming(client, entry, temp, settings); !downloaded) {
      DownloadFailure& failure = downloaded.error();
      failed = AttemptFailure{failed_attempt(failure.local ? "finalize" : "download", entry, std::move(failure.error)),
                              failure.cancelled, failure.local || failure.final};
    } else if (auto finalized = finalize_downloaded_file(entry, temp, *downloaded, settings); !finalized) {
      if (finalized.error().ends_call) return std::unexpected(std::move(finalized.error().error));
      failed = AttemptFailure{failed_attempt("finalize", entry, std::move(finalized.error().error))};
    } else {
      if (!expected_digest(entry)) {
        core::log_line_owned(fmt::format("sync file unverified path={} url={} size={} reason=no_digest",
                                         entry.normalized_path, entry.url, downloaded->size));
      }
      return SyncOutcome{0, format_transfer_speed(downloaded->size, Clock::now() - started),
                         SyncOutcomeKind::Downloaded};
    }
    if (failed->cancelled || is_cancelled(settings)) return fail(std::string(kFileSyncCancelled));
    log_manifest_file_failed(entry.normalized_path, entry.url, failed->error.chain());
    last_error = std::move(failed->error);
    // A disk that is full or read-only stays so: another attempt would fetch the file again for nothing.
    if (failed->final || attempt == settings.attempts) break;
    reporter.progress(core::new_progress(
        "install", percent,
        fmt::format("Повторная попытка {}/{}: {}", attempt + 1, settings.attempts, entry.normalized_path)));
    const auto wait = settings.retry_wait * attempt;
    if (settings.cancel != nullptr) {
      if (!settings.cancel->sleep_for(wait)) return fail(std::string(kFileSyncCancelled));
    } else {
      std::this_thread::sleep_for(wait);
    }
  }
  if (!last_error)
    return fail(
        fmt::format("download failed path={} url={} reason=no attempt was made", entry.normalized_path, entry.url));
  return std::unexpected(std::move(*last_error));
}

}  // namespace tessary::sync
