/*
 * Picks the Java program that starts a game and downloads a managed runtime when there is none to
 * use. select_java_command either takes an external path from the settings or works under the game
 * folder: it locks the runtime folder, checks who owns the files, moves a refused runtime aside,
 * downloads a new one if needed and then probes the result for the log. The download goes to a
 * file beside the runtime folder, is unpacked into a staging folder and is renamed into place
 * last. The Java kind comes from a declared major version or from the game's version number.
 */
#include "launch/java_runtime.hpp"

#include <fmt/core.h>

#include <atomic>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/path_text.hpp"
#include "base/text_case.hpp"
#include "base/text_trim.hpp"
#include "base/utf8_lossy.hpp"
#include "core/builtin_defaults.hpp"
#include "core/config.hpp"
#include "core/game_folders.hpp"
#include "core/logging.hpp"
#include "launch/path_names.hpp"
#include "launch/runtime_archive.hpp"
#include "model/json_describe.hpp"
#include "platform/file_owner.hpp"
#include "platform/os_error.hpp"
#include "platform/temporary_files.hpp"

namespace tessary::launch {

namespace {

namespace fs = std::filesystem;

constexpr auto kDownloadConnectLimit = std::chrono::seconds(30);

// The two configuration keys that belong to one Java kind on one platform.
struct KindKeys {
  std::string url_key;
  std::string sha256_key;
};

// With a platform suffix S, Java 21 gives JDK21_URL_S and JDK21_SHA256_S.
KindKeys keys_of(JavaKind kind, const core::LaunchPlatform& platform) {
  const std::string_view jdk = kind == JavaKind::Java21 ? "JDK21" : "JDK8";
  return {fmt::format("{}_URL_{}", jdk, platform.runtime_key_suffix),
          fmt::format("{}_SHA256_{}", jdk, platform.runtime_key_suffix)};
}

// The whole text must be a number that fits: an empty text, "16a" and 4294967296 all give none.
std::optional<std::uint32_t> parse_u32(std::string_view digits) {
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

// Lets a part carry a suffix: " 16-pre1" gives "16". A part that does not start with a digit gives
// an empty text, which parse_u32 refuses.
std::string leading_number_text(std::string_view part) { return take_leading_digits(base::trim_unicode(part)); }

// One lock per runtime folder, so that two launches never download into the
// same folder at once; the folders of a process are few, so locks are kept.
std::unique_lock<std::mutex> lock_runtime_folder(const fs::path& home) {
  // This mutex guards the table alone and is released before the wait for the folder's own mutex,
  // so a long download into one folder does not hold up a launch that uses another.
  static std::mutex table_mutex;
  static std::map<std::string, std::unique_ptr<std::mutex>> table;
  std::error_code ec;
  // The absolute, normalized path is the key, so that "runtime/jdk8" and "./runtime/jdk8" share
  // one lock. If it cannot be made absolute, the path as given has to do.
  fs::path key = fs::absolute(home, ec);
  if (ec) key = home;
  std::mutex* folder_mutex = nullptr;
  {
    std::lock_guard<std::mutex> guard(table_mutex);
    auto& slot = table[base::utf8_of(key.lexically_normal())];
    if (!slot) slot = std::make_unique<std::mutex>();
    // The pointer stays valid after the guard is gone because entries are not erased from the
    // table.
    folder_mutex = slot.get();
  }
  return std::unique_lock<std::mutex>(*folder_mutex);
}

// Builds a sibling path: /g/runtime/jdk21 with ".download" gives /g/runtime/jdk21.download.
// Sharing the parent keeps the later renames inside one directory. The path must not end in a
// separator, or its file name would be empty.
fs::path beside(const fs::path& home, std::string_view suffix) {
  return home.parent_path() / base::path_from_utf8(base::utf8_of(home.filename()) + std::string(suffix));
}

// Creates `path` with its parents; a failure names the runtime folder it stands for.
Status create_tree(const fs::path& path, const fs::path& named) {
  std::error_code ec;
  fs::create_directories(path, ec);
  if (ec) return fail(fmt::format("failed to create {}", base::utf8_of(named)), platform::os_error(ec.value()));
  return {};
}

// Streams the archive to `archive_path`; the SHA-256 of what was written.
Result<std::string> fetch_archive(const std::string& url, const fs::path& archive_path, const net::HttpClient& http,
                                  const RuntimeDownload& download) {
  // The progress callback cancels this token and the request watches it, so it must outlive the
  // send call. It also records afterwards that the size was the reason for stopping.
  base::CancelToken too_large;
  net::HttpRequest request;
  request.url = url;
  request.connect_timeout = kDownloadConnectLimit;
  request.stall_limit = download.stall_limit;
  request.timeout = download.deadline;
  request.cancel = &too_large;
  request.sink = net::FileSink{archive_path};
  request.on_progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
    // An announced total past the limit stops the transfer at the first progress call; without a
    // total, the received count does so later. Exactly max_bytes is still accepted.
    if (received > download.max_bytes || (total && *total > download.max_bytes)) {
      too_large.cancel();
      return;
    }
    if (download.on_progress) download.on_progress(received, total);
  };
  auto reply = http.send(request);
  // However the transfer ended after that, it was stopped for its size.
  if (too_large.cancelled()) {
    std::error_code ec;
    // A failed removal is ignored, so that the caller gets the size error and not a follow-up one.
    fs::remove(archive_path, ec);
    return fail(fmt::format("java runtime archive {} is larger than {} bytes", url, download.max_bytes));
  }
  if (!reply) {
    net::HttpFailure& failure = reply.error();
    // A timeout that has a status came after the reply had begun. One without a status falls
    // through to the plain download failure below.
    if (failure.kind == net::HttpFailureKind::Timeout && failure.status != 0) {
      return fail(fmt::format("java runtime download {} did not finish within {} s", url,
                              std::chrono::duration_cast<std::chrono::seconds>(download.deadline).count()),
                  std::move(failure.error));
    }
    if (failure.kind == net::HttpFailureKind::Write) {
      return fail(fmt::format("failed to write {}", base::utf8_of(archive_path)), std::move(failure.error));
    }
    // From here the status separates the cases: 0 means there was no reply, a status outside 2xx
    // is reported as such, and a success status means the body broke off.
    if (failure.status == 0) return fail(fmt::format("failed to download {}", url), std::move(failure.error));
    // The body of an error reply that broke off is still the error reply.
    if (!net::is_success_status(failure.status)) {
      return fail(fmt::format("failed to download {} status={}", url, net::status_text(failure.status)));
    }
    return fail(fmt::format("failed to read {}", url), std::move(failure.error));
  }
  if (!reply->is_success()) return fail(fmt::format("failed to download {} status={}", url, reply->status_text()));
  // Without a file result there is no digest to return, so this counts as a failed write although
  // the status was a success.
  if (!reply->file) return fail(fmt::format("failed to write {}", base::utf8_of(archive_path)));
  return reply->file->sha256_hex;
}

// Why the entry at `path` is not to be trusted as part of a runtime to run:
// it belongs to neither this user nor root, or others may write it; for a
// link, the same of the link and of what it leads to. None for one to trust.
std::optional<std::string> entry_distrust(const fs::path& path, const platform::FileOwners& owners, int hops = 0) {
  auto entry = owners.entry(path);
  // An entry that cannot be examined is refused like one with a wrong owner; the returned text
  // ends up in the log.
  if (!entry) return fmt::format("{} cannot be looked at: {}", base::utf8_of(path), entry.error().message());
  if (!*entry) return fmt::format("{} is missing", base::utf8_of(path));
  const platform::EntryOwnership& e = **entry;
  if (e.owner != owners.current_user() && e.owner != platform::kAdministratorUserId) {
    return fmt::format("{} belongs to user {}", base::utf8_of(path), e.owner);
  }
  if (e.writable_by_others) return fmt::format("{} may be written by other users", base::utf8_of(path));
  if (!e.is_link) return std::nullopt;
  std::error_code ec;
  const fs::path target = fs::canonical(path, ec);
  // canonical fails for a broken or circular link. Since it resolves the whole chain, its result
  // should not be a link again; the hops test refuses one that is, for instance because the entry
  // changed in between, and so limits the recursion to one level.
  if (ec || hops > 0) return fmt::format("{} leads nowhere to trust", base::utf8_of(path));
  return entry_distrust(target, owners, hops + 1);
}

// Why the runtime is not to be run: its folder, its `bin` folder or its
// program is not this user's or root's own, or others may write them.
std::optional<std::string> runtime_distrust(const fs::path& home, const fs::path& executable) {
  const auto owners = platform::file_owners();
  // The first reason found is returned, so the log names one entry even if several are refused.
  for (const fs::path& path : {home, home / "bin", executable}) {
    if (auto reason = entry_distrust(path, *owners)) return reason;
  }
  return std::nullopt;
}

// Moves a runtime that is not to be run out of the way, beside itself, so
// that a new one is downloaded in its place (another user's folder may not be
// ours to empty).
Status move_runtime_aside(const fs::path& home) {
  // Time, process id and this counter together keep the names apart, also for two moves within the
  // same second: jdk21.foreign-1700000000-4242-0, then the same with -1.
  static std::atomic<unsigned> counter{0};
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const fs::path aside =
      beside(home, fmt::format(".foreign-{}-{}-{}", seconds, platform::current_process_id(), counter.fetch_add(1)));
  std::error_code ec;
  fs::rename(home, aside, ec);
  if (ec) return fail(fmt::format("failed to move {} aside", base::utf8_of(home)), platform::os_error(ec.value()));
  return {};
}

// The type is read from the end of the URL, since the downloaded file's own name ends in
// ".download". The match is case-sensitive, and a query after ".zip" makes the type unsupported.
Status unpack_archive(const std::string& url, const fs::path& archive_path, const fs::path& dest) {
  if (url.ends_with(".zip")) return extract_runtime_zip(archive_path, dest);
  if (url.ends_with(".tar.gz") || url.ends_with(".tgz")) return extract_runtime_tar_gz(archive_path, dest);
  return fail(fmt::format("unsupported java archive type: {}", url));
}

}  // namespace

std::string_view java_runtime_folder_name(JavaKind kind) { return kind == JavaKind::Java21 ? "jdk21" : "jdk8"; }

// The border is 1.16.6: "1.16.5" and "1.7.10" give false, "1.16.6" and "1.20" give true. An id
// without a dot, such as "21w05a", or without a leading number in its first two parts counts as
// new and gives true.
bool needs_java21(std::string_view version_id) {
  const std::size_t first_dot = version_id.find('.');
  if (first_dot == std::string_view::npos) return true;
  const std::string_view major_part = version_id.substr(0, first_dot);
  std::string_view rest = version_id.substr(first_dot + 1);
  const std::size_t second_dot = rest.find('.');
  const std::string_view minor_part = rest.substr(0, second_dot);
  std::string_view patch_part = "0";
  if (second_dot != std::string_view::npos) {
    rest = rest.substr(second_dot + 1);
    patch_part = rest.substr(0, rest.find('.'));
  }
  const auto major = parse_u32(leading_number_text(major_part));
  const auto minor = parse_u32(leading_number_text(minor_part));
  if (!major || !minor) return true;
  // Unlike major and minor, an unreadable patch is not decisive: it counts as 0, so "1.16.x" stays
  // with Java 8.
  const std::uint32_t patch = parse_u32(leading_number_text(patch_part)).value_or(0);
  if (*major > 1) return true;
  if (*major == 1) return *minor > 16 || (*minor == 16 && patch >= 6);
  return false;
}

std::string take_leading_digits(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return std::string(text.substr(0, n));
}

// Swaps java for javaw.exe when no console is wanted and the platform has a windowless Java:
// "C:\jre\bin\java.exe" becomes "C:\jre\bin\javaw.exe". Programs with another name are left as the
// user wrote them, apart from the trimming.
std::string resolve_external_java(std::string_view java_path, bool console, const core::LaunchPlatform& platform) {
  const std::string trimmed(base::trim_unicode(java_path));
  if (console || !platform.windowless_java) return trimmed;
  const std::string lowered = base::to_lower_unicode(trimmed);
  if (lowered == "java" || lowered == "java.exe") return "javaw.exe";
  const std::size_t cut = trimmed.find_last_of("\\/");
  if (cut == std::string::npos) return trimmed;
  // The last part is cut from the original text and lowered afterwards, because lowering Unicode
  // text can change its length in bytes and shift the position.
  const std::string last = base::to_lower_unicode(std::string_view(trimmed).substr(cut + 1));
  if (last == "java" || last == "java.exe") return trimmed.substr(0, cut + 1) + "javaw.exe";
  return trimmed;
}

// Java 21 keeps the ordinary program even without a console; the windowless one is for Java 8.
std::string_view java_executable_name(JavaKind kind, bool console, const core::LaunchPlatform& platform) {
  if (kind == JavaKind::Java8 && !console) return platform.windowless_java_program;
  return platform.java_program;
}

Result<JavaRuntimeSource> java_runtime_source(JavaKind kind, const core::LaunchPlatform& platform) {
  const KindKeys keys = keys_of(kind, platform);
  auto url = core::config_raw(keys.url_key);
  if (!url) {
    // Java 8 has no built-in address, so its URL key is required, while Java 21 falls back to the
    // platform's built-in archive.
    if (kind == JavaKind::Java8) return fail(fmt::format("{} is not set", keys.url_key));
    std::optional<std::string> digest;
    // An empty built-in digest becomes none, which the download treats as "unknown" and logs;
    // passed on as an empty text it would fail every comparison.
    if (!platform.builtin_jdk21_sha256.empty()) digest = std::string(platform.builtin_jdk21_sha256);
    return JavaRuntimeSource{std::string(platform.builtin_jdk21_url), std::move(digest)};
  }
  // A configured URL is paired with the configured digest alone. The built-in digest describes a
  // different archive and would reject this one.
  std::optional<std::string> digest;
  if (auto configured = core::config_raw(keys.sha256_key)) {
    // The digest is later compared as plain text, so spaces and capital letters in the setting are
    // evened out here. A blank setting counts as none.
    const std::string lowered = base::trim_lower_unicode(*configured);
    if (!lowered.empty()) digest = lowered;
  }
  return JavaRuntimeSource{std::move(*url), std::move(digest)};
}

Result<std::string> java_runtime_url(JavaKind kind, const core::LaunchPlatform& platform) {
  auto source = TRY(java_runtime_source(kind, platform));
  return std::move(source.url);
}

// The names of the staging folder and the archive are fixed for each runtime folder, so two calls
// for the same home must not overlap; select_java_command holds the folder's lock around this
// call.
Status download_java_runtime(const fs::path& home, JavaKind kind, const net::HttpClient& http,
                             const RuntimeDownload& download, const core::LaunchPlatform& platform) {
  const JavaRuntimeSource source = TRY(java_runtime_source(kind, platform));
  const fs::path staging = beside(home, ".unpacking");
  const fs::path archive_path = beside(home, ".download");
  // The old runtime goes first, since the final rename needs a free target. If the download then
  // fails, no runtime is left and the next start tries again.
  TRY(core::remove_dir_if_exists(home));
  TRY(core::remove_dir_if_exists(staging));
  // This also creates the parent folder, into which the archive is written next.
  TRY(create_tree(staging, home));

  const std::string digest = TRY(fetch_archive(source.url, archive_path, http, download));
  if (!source.sha256) {
    core::log_line(fmt::format("java runtime archive has no known sha256, unpacked unchecked: {}", source.url));
  } else if (digest != *source.sha256) {
    std::error_code ec;
    fs::remove(archive_path, ec);
    return fail(fmt::format("java runtime sha256 mismatch for {}", source.url));
  }
  // The runtime appears whole or not at all: a failed unpack (one past its
  // ceilings too) removes the staging folder, and an interrupted one leaves
  // only that folder, which the next download removes.
  if (auto unpacked = unpack_archive(source.url, archive_path, staging); !unpacked) {
    (void)core::remove_dir_if_exists(staging);
    return unpacked;
  }
  std::error_code ec;
  fs::rename(staging, home, ec);
  if (ec) return fail(fmt::format("failed to create {}", base::utf8_of(home)), platform::os_error(ec.value()));
  // The runtime is already in place here, so a failure to delete the archive does not fail the
  // download.
  fs::remove(archive_path, ec);
  return {};
}

// Decides the kind from the version id alone and uses the default download limits.
Result<std::string> select_java_command(const fs::path& game_dir, std::string_view version_id,
                                        std::string_view java_path, bool console, const net::HttpClient& http,
                                        const core::LaunchPlatform& platform) {
  return select_java_command(game_dir, needs_java21(version_id) ? JavaKind::Java21 : JavaKind::Java8, java_path,
                             console, http, {}, platform);
}

Result<std::string> select_java_command(const fs::path& game_dir, JavaKind kind, std::string_view java_path,
                                        bool console, const net::HttpClient& http, const RuntimeDownload& download,
                                        const core::LaunchPlatform& platform) {
  std::string command;
  const auto allow_external = core::config_raw("ALLOW_EXTERNAL_JAVA");
  // The setting must be exactly "1"; an unset key compares unequal. A blank path falls back to the
  // managed runtime instead of failing.
  if (allow_external == "1" && !base::trim_unicode(java_path).empty()) {
    command = resolve_external_java(java_path, console, platform);
  } else {
    const fs::path home = game_dir / "runtime" / base::path_from_utf8(java_runtime_folder_name(kind));
    const fs::path executable = home / "bin" / base::path_from_utf8(java_executable_name(kind, console, platform));
    // Held through the check, the move and the download, so a second launch waits here and then
    // finds the finished runtime. It is released before the version probe.
    auto folder_lock = lock_runtime_folder(home);
    // A runtime that another user could have put or changed is never run.
    if (path_present(executable)) {
      if (auto distrust = runtime_distrust(home, executable)) {
        core::log_line(fmt::format("java runtime {} is not this user's own ({}), downloading it again",
                                   base::utf8_of(home), *distrust));
        TRY(move_runtime_aside(home));
      }
    }
    // Tested again rather than in an else branch, because moving a refused runtime aside leaves
    // the same gap as a runtime that was never there.
    if (!path_present(executable)) {
      core::log_line(fmt::format("java runtime missing, downloading: {} -> {}", java_runtime_folder_name(kind),
                                 base::utf8_of(home)));
      TRY(download_java_runtime(home, kind, http, download, platform));
    }
    command = base::utf8_lossy(base::utf8_of(executable));
  }
  // The probe serves the log alone: a command that cannot be run or gives no version is still
  // returned.
  const auto version = probe_java_version(command);
  core::log_line(fmt::format("java_binary={} java_version={}", command, json::debug_optional(version)));
  return command;
}

namespace {

// Digits must be followed directly by a dot: "1.20.1" passes, "21w05a", "17" and "fabric-1.20" do
// not.
bool is_version_number(const std::optional<std::string>& text) {
  if (!text) return false;
  const std::string_view trimmed = base::trim_unicode(*text);
  const std::string digits = take_leading_digits(trimmed);
  return !digits.empty() && trimmed.size() > digits.size() && trimmed[digits.size()] == '.';
}

}  // namespace

// A declared major version decides by itself: 8 and below use Java 8, and 16 or 17 use Java 21.
// Otherwise the root id is tried, then the Minecraft version, and version_id is the last resort. A
// version named "my-pack" with root "1.12.2" gets Java 8; without a numeric root or Minecraft
// version it has no dot to read and gets Java 21.
JavaKind java_kind_for(std::optional<std::int64_t> major_version, const std::optional<std::string>& root_id,
                       const std::optional<std::string>& minecraft_version, std::string_view version_id) {
  if (major_version) return *major_version <= 8 ? JavaKind::Java8 : JavaKind::Java21;
  std::string_view chosen = version_id;
  if (is_version_number(root_id)) {
    chosen = *root_id;
  } else if (is_version_number(minecraft_version)) {
    chosen = *minecraft_version;
  }
  return needs_java21(base::trim_unicode(chosen)) ? JavaKind::Java21 : JavaKind::Java8;
}

int java_kind_number(JavaKind kind) { return kind == JavaKind::Java21 ? 21 : 8; }

}  // namespace tessary::launch
