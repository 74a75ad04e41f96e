#include "sync/file_sync.hpp"

#include <fmt/compile.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <random>
#include <span>
#include <system_error>
#include <thread>

#include "base/durations.hpp"
#include "base/path_text.hpp"
#include "base/utf8_codepoint.hpp"
#include "core/logging.hpp"
#include "net/api_exchange.hpp"
#include "platform/file_links.hpp"
#include "platform/files.hpp"
#include "platform/os_error.hpp"
#include "platform/read_only_file.hpp"
#include "platform/temporary_files.hpp"
#include "sync/checked_folders.hpp"
#include "sync/hashes_ahead.hpp"
#include "sync/install_progress.hpp"
#include "sync/relative_path.hpp"
#include "sync/transfer_speed.hpp"

namespace tessary::sync {
namespace {

// "mode={} scope={} path={} source={} managed={}" of the decision lines,
// written where the line is made.
struct EntryFields {
  const SyncPlanEntry& entry;
};

}  // namespace
}  // namespace tessary::sync

template <>
struct fmt::formatter<tessary::sync::EntryFields> {
  constexpr auto parse(format_parse_context& ctx) { return ctx.begin(); }
  auto format(const tessary::sync::EntryFields& fields, format_context& ctx) const {
    const tessary::sync::SyncPlanEntry& entry = fields.entry;
    return fmt::format_to(ctx.out(), "mode={} scope={} path={} source={} managed={}",
                          tessary::model::sync_mode_text(entry.mode), tessary::sync::sync_scope_text(entry.scope),
                          entry.normalized_path, entry.source, tessary::net::yes_no(entry.managed));
  }
};

namespace tessary::sync {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kLocalHashPieceBytes = std::size_t{1} << 16;

constexpr std::string_view kDownloadSuffix = ".download";

// Drawn once per process: the part of a temporary name that two processes of
// one id (in two containers, say) do not share.
const std::string& process_token() {
  static const std::string token = [] {
    std::random_device device;
    return fmt::format("{:08x}", static_cast<std::uint32_t>(device()));
  }();
  return token;
}

std::atomic<std::uint64_t> downloads_named{0};

// The longest start of `name` of at most `bytes` bytes that ends at the end
// of a character (a byte that is not UTF-8 counts as one).
std::string_view cut_at_character(std::string_view name, std::size_t bytes) {
  std::size_t end = 0;
  while (end < name.size()) {
    const std::size_t length = std::max<std::size_t>(base::decode_utf8(name.substr(end)).length, 1);
    if (end + length > bytes) break;
    end += length;
  }
  return name.substr(0, end);
}

bool all_of_digits(std::string_view text, bool hex) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [hex](char c) {
    return (c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f');
  });
}

bool is_cancelled(const FileSyncSettings& settings) {
  return settings.cancel != nullptr && settings.cancel->cancelled();
}


// Whether the error, or a cause of it, is the system's word for a file that
// another program holds.
bool held_by_another_program(const Error& error) {
  for (const Error* at = &error; at != nullptr; at = at->cause()) {
    if (at->kind() == ErrorKind::System && platform::is_file_in_use_code(at->os_code())) return true;
  }
  return false;
}

// Renames the temporary file over the target; when that fails while the
// temporary file is still there, removes an existing target and renames once
// more. A temporary file that is gone never costs the target.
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
  // A read short of the buffer that brings the file to the size it had when
  // it was opened is its end: the read that would only confirm it is spared.
  // A file that grew meanwhile is read on to its end.
  const std::optional<std::uint64_t> opened_size = file.size_at_open();
  std::uint64_t total = 0;
  bool ended = false;
  const base::PieceReader read = [&](std::span<char> into) -> Result<std::size_t> {
    if (ended) return std::size_t{0};
    auto got = file.read(into);
    if (!got) return std::unexpected(Error(got.error().message()));
    total += *got;
    ended = opened_size && *got < into.size() && total == *opened_size;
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
    core::log_format("sync file download reason=hash_check_failed {}", EntryFields{entry});
    return std::nullopt;
  }
  const base::FileHash& actual = **hash;
  if (actual.hex == expected.hex) {
    core::log_written([&entry](std::string& out) {
      fmt::format_to(std::back_inserter(out),
                     FMT_COMPILE("sync file skip reason=hash_match mode={} scope={} path={} source={} managed={} "
                                 "tracked={}"),
                     model::sync_mode_text(entry.mode), sync_scope_text(entry.scope), entry.normalized_path,
                     entry.source, net::yes_no(entry.managed), net::yes_no(entry.tracked));
    });
    const auto kind = entry.tracked ? SyncOutcomeKind::ReusedTracked : SyncOutcomeKind::ReusedUntracked;
    return Result<SyncOutcome>(
        SyncOutcome{0, format_transfer_speed(actual.size, took.value_or(Clock::now() - started)), kind});
  }
  core::log_format("sync file overwrite reason=hash_mismatch {} url={} expected={} actual={}", EntryFields{entry},
                   entry.url, expected.hex, actual.hex);
  return std::nullopt;
}

// The file's SHA-256 when it was taken ahead and the open file is unchanged
// since (none in `first` when waiting for it passed the local limit), with
// how long that hash took; none when the worker is to hash the file itself.
std::optional<std::pair<std::optional<Result<base::FileHash>>, Clock::duration>> take_hash_ahead(
    const SyncPlanEntry& entry, const ExpectedDigest& expected, const platform::ReadOnlyFile& file,
    Clock::time_point started, const FileSyncSettings& settings) {
  if (settings.ahead == nullptr || expected.kind != base::DigestKind::Sha256 || !settings.ahead->covers(entry.target)) {
    return std::nullopt;
  }
  const auto stamp = file.opened_stamp();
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
      if (auto file = platform::ReadOnlyFile::open_utf8(entry.target.c_str())) {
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
    core::log_format("sync file download reason=missing {}", EntryFields{entry});
    return std::nullopt;
  }
  if (entry.mode == model::SyncMode::Seed) {
    core::log_format("sync file skip reason=exists {} target={}", EntryFields{entry}, entry.target);
    return Result<SyncOutcome>(SyncOutcome{0, std::nullopt, SyncOutcomeKind::SeedKept});
  }
  const std::optional<ExpectedDigest> expected = expected_digest(entry);
  if (!expected) {
    core::log_format("sync file download reason=metadata_missing {}", EntryFields{entry});
    return std::nullopt;
  }
  // Only a regular file is hashed: opening a FIFO would wait for a writer for good.
  if (type != std::filesystem::file_type::regular) {
    log_manifest_file_failed(entry.normalized_path, entry.url, "hash check failed: not a regular file");
    core::log_format("sync file download reason=hash_check_failed {}", EntryFields{entry});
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
// symbolic link; none when there is none. A phase's checked folders are
// looked at once each.
std::optional<std::filesystem::path> link_on_the_way(const SyncPlanEntry& entry, const FileSyncSettings& settings) {
  if (settings.folders != nullptr) return settings.folders->link_on_the_way(entry);
  const std::string rel = normalize_relative_path(entry.normalized_path);
  return link_below(scope_folder_of(entry, rel), rel);
}

bool tracks(const FileSyncSettings& settings, SyncScope scope, std::string_view path) {
  return settings.tracked != nullptr && settings.tracked->contains(TrackedKeyView{scope, path});
}

// When making the target's folder failed: a file of the previous state that
// stands where one of its folders must be (the manifest turned the file
// a/b into the folder of a/b/c) is removed. A file of anyone else there fails
// the entry, naming it. Nothing in the way is no failure: making the folder
// is then tried again and fails on its own.
Status clear_file_on_the_way(const SyncPlanEntry& entry, const FileSyncSettings& settings) {
  const std::string rel = normalize_relative_path(entry.normalized_path);
  const std::filesystem::path folder = scope_folder_of(entry, rel);
  for (std::size_t cut = rel.find('/'); cut != std::string::npos; cut = rel.find('/', cut + 1)) {
    const std::string part = rel.substr(0, cut);
    const std::filesystem::path at = folder / base::path_from_utf8(part);
    std::error_code ec;
    const auto type = platform::entry_type(at, ec);
    if (type == std::filesystem::file_type::not_found) return {};
    if (type == std::filesystem::file_type::directory) continue;
    if (type == std::filesystem::file_type::regular && tracks(settings, entry.scope, part)) {
      if (auto removed = platform::remove_file(at); !removed && platform::path_present(at)) {
        return fail(fmt::format("failed to remove {}", base::utf8_of(at)), std::move(removed.error()));
      }
      core::log_line_owned(fmt::format("sync file cleared reason=tracked_file_in_the_way scope={} path={} for={}",
                                       sync_scope_text(entry.scope), part, rel));
      return {};
    }
    return fail(fmt::format("{} stands where a folder of {} must be, and the launcher did not place it",
                            base::utf8_of(at), rel));
  }
  return {};
}

// A folder at the entry's target (the manifest turned the folder of a/b/c
// into the file a/b): removed when every file in it is one of the previous
// state's; otherwise the entry fails, naming the first file that is not.
Status clear_folder_at_target(const SyncPlanEntry& entry, const FileSyncSettings& settings) {
  const std::filesystem::path target = base::path_from_utf8(entry.target);
  std::error_code ec;
  if (platform::entry_type(target, ec) != std::filesystem::file_type::directory) return {};
  const std::string rel = normalize_relative_path(entry.normalized_path);
  std::size_t files = 0;
  const auto not_ours = [&target](const std::filesystem::path& what) {
    return fail(fmt::format("{} is a folder holding {}, which the launcher did not place", base::utf8_of(target),
                            base::utf8_of(what)));
  };
  std::vector<std::filesystem::path> folders{target};
  while (!folders.empty()) {
    const std::filesystem::path folder = std::move(folders.back());
    folders.pop_back();
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return fail(fmt::format("failed to read {}", base::utf8_of(folder)), platform::os_error(ec.value()));
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::filesystem::path& path = it->path();
      std::error_code type_ec;
      const auto type = platform::entry_type(*it, type_ec);
      if (type == std::filesystem::file_type::directory) {
        folders.push_back(path);
        continue;
      }
      const std::string inside = base::generic_utf8_of(path.lexically_relative(target));
      if (type != std::filesystem::file_type::regular || !tracks(settings, entry.scope, rel + "/" + inside)) {
        return not_ours(path);
      }
      ++files;
    }
    if (ec) return fail(fmt::format("failed to read {}", base::utf8_of(folder)), platform::os_error(ec.value()));
  }
  platform::remove_tree(target, ec);
  if (ec) return fail(fmt::format("failed to remove {}", base::utf8_of(target)), platform::os_error(ec.value()));
  core::log_line_owned(fmt::format("sync file cleared reason=tracked_folder_in_the_way scope={} path={} files={}",
                                   sync_scope_text(entry.scope), rel, files));
  return {};
}

}  // namespace

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}

std::filesystem::path download_temp_path(const std::filesystem::path& target) {
  const std::string tail =
      fmt::format(".{}-{}-{}{}", platform::current_process_id(), downloads_named++, process_token(), kDownloadSuffix);
  const std::string name = base::utf8_of(target.filename());
  std::string temp(cut_at_character(name, kLongestFileName - tail.size()));
  temp += tail;
  return target.parent_path() / base::path_from_utf8(temp);
}

bool is_download_temp_name(std::string_view file_name) {
  if (!file_name.ends_with(kDownloadSuffix)) return false;
  file_name.remove_suffix(kDownloadSuffix.size());
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tail = file_name.substr(dot + 1);
  const std::size_t first = tail.find('-');
  const std::size_t second = first == std::string_view::npos ? first : tail.find('-', first + 1);
  if (second == std::string_view::npos) return false;
  const std::string_view token = tail.substr(second + 1);
  return all_of_digits(tail.substr(0, first), false) &&
         all_of_digits(tail.substr(first + 1, second - first - 1), false) && token.size() == 8 &&
         all_of_digits(token, true);
}

std::optional<ExpectedDigest> expected_digest(const SyncPlanEntry& entry) {
  if (!entry.sha256.empty()) return ExpectedDigest{base::DigestKind::Sha256, entry.sha256.str()};
  if (!entry.sha1.empty()) return ExpectedDigest{base::DigestKind::Sha1, entry.sha1};
  return std::nullopt;
}

void log_manifest_file_failed(std::string_view path, std::string_view url, std::string_view reason) {
  core::log_format("manifest file failed to download reason={} path={} url={}", reason, path, url);
}

std::uint64_t download_size_limit(const SyncPlanEntry& entry, std::uint64_t without_size) {
  return entry.size > 0 ? entry.size : without_size;
}

std::string download_too_large_text(const SyncPlanEntry& entry, std::uint64_t without_size) {
  if (entry.size > 0) return std::string(kDownloadLargerThanManifest);
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  const std::string limit = without_size % kGiB == 0 && without_size > 0 ? fmt::format("{} GiB", without_size / kGiB)
                                                                         : fmt::format("{} bytes", without_size);
  return fmt::format("download larger than {} without a manifest size", limit);
}

std::expected<base::FileDigest, DownloadFailure> download_file_streaming(const net::HttpClient& client,
                                                                         const SyncPlanEntry& entry,
                                                                         const std::filesystem::path& temp,
                                                                         const FileSyncSettings& settings) {
  net::HttpRequest request;
  request.url = entry.url;
  request.headers = {{"accept", "*/*"}};
  request.timeout = settings.attempt_timeout;
  request.connect_timeout = settings.connect_limit;
  request.stall_limit = settings.stall_limit;
  request.cancel = settings.cancel;
  const std::optional<ExpectedDigest> digest = expected_digest(entry);
  // The name is this download's own: the sink creates the file only where
  // nothing stands, and never writes through or removes what does.
  request.sink = net::FileSink{temp, digest ? digest->kind : base::DigestKind::Sha256,
                               download_size_limit(entry, settings.size_limit_without_size), true};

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
      return std::unexpected(DownloadFailure{
          Error(download_too_large_text(entry, settings.size_limit_without_size), std::move(failure.error)), false,
          false, true});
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
    // A full disk, a refused permission or a name that cannot be stay so: only
    // a file that another program holds may let go by the next attempt.
    const bool final = !held_by_another_program(moved.error());
    return std::unexpected(FinalizeFailure{std::move(moved.error()), false, final});
  }
  return {};
}

Result<SyncOutcome> sync_profile_file(const net::HttpClient& client, core::Reporter& reporter,
                                      const SyncPlanEntry& entry, std::uint8_t percent,
                                      const FileSyncSettings& settings) {
  const Clock::time_point started = Clock::now();
  // A folder on the way that is a link would have the file written elsewhere.
  if (const std::optional<std::filesystem::path> link = link_on_the_way(entry, settings)) {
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

  // What stands in the way of the file, when the previous sync placed it, goes
  // before anything is fetched; when anyone else did, the file fails at once.
  const auto in_the_way = [&entry](Error reason) {
    Error error = failed_attempt("finalize", entry, std::move(reason));
    log_manifest_file_failed(entry.normalized_path, entry.url, error.chain());
    return std::unexpected(std::move(error));
  };
  if (auto cleared = clear_folder_at_target(entry, settings); !cleared) return in_the_way(std::move(cleared.error()));

  const std::filesystem::path parent = base::path_from_utf8(entry.target).parent_path();
  std::optional<Error> last_error;
  for (int attempt = 1; attempt <= settings.attempts; ++attempt) {
    if (is_cancelled(settings)) return fail(std::string(kFileSyncCancelled));
    std::optional<AttemptFailure> failed;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    if (ec) {
      if (auto cleared = clear_file_on_the_way(entry, settings); !cleared) {
        return in_the_way(std::move(cleared.error()));
      }
      ec.clear();
      std::filesystem::create_directories(parent, ec);
    }
    // Each attempt writes a file of its own name.
    const std::filesystem::path temp = download_temp_path(base::path_from_utf8(entry.target));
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
      failed = AttemptFailure{failed_attempt("finalize", entry, std::move(finalized.error().error)), false,
                              finalized.error().final};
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
        install_progress::kStage, percent,
        fmt::format(install_progress::kFileRetry, attempt + 1, settings.attempts, entry.normalized_path)));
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
